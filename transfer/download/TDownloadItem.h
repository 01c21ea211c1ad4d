#pragma once
// TDownloadItem: one download as the page sees it.  A URL item fetches its
// URL through the browser (GET, or POST of its post data) into the
// temporary file beside its target (target + ".qvtmp"), then moves that file
// onto the target in one atomic rename, or extracts it as a zip archive into
// the target folder on a worker thread.  With a resume key the request asks
// for the rest of a partial temporary file.  A content item writes its text
// to its file at once.
//
// States: 0 idle, 1 unzipping, 3 receiving, 4 done, 6 failed (percent holds
// the failed step), 7 stopped.  Every change is reported to the page's
// notify callback as (state, percent, number), queued to the main thread;
// a failure is reported exactly once.
//
// A live item holds its temporary file (DownloadClaim) from its start until
// it is done, fails (a stopped request ends that way too) or is reset: another
// item on the same target, here or in another process, fails at its start
// with error 9 and EBUSY's text instead of writing the same file.
//
// The expected size, when given, bounds the download: a block that would
// pass it fails the item (error 5, kTooLong) and the temporary file goes
// back to what it held before the request; a resumed request that the
// server answers with the whole file (the announced length is the expected
// size, and the answer begins as the part on disk does) starts the file over
// instead of appending to it.
//
// Lifetimes: stream callbacks hold the item weakly and are tied to the one
// request they belong to, so a late block or completion of an older request
// never reaches the item; the extraction thread belongs to the item, which
// stops it and waits for it when it goes, so neither the item nor the page's
// callback it holds outlives the instance.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/fb/BrowserHost.h"
#include "helpers/TLocalFile.h"
#include "transfer/TransferItem.h"
#include "transfer/download/DownloadClaim.h"
#include "transfer/download/UnzipArchive.h"

class TDownloadItem : public transfer::TransferItem, public TUnzipObserver {
 public:
  enum State : std::int32_t { Idle = kIdle, Unzipping = 1, Receiving = 3, Done = 4, Failed = kFailed,
                              Stopped = kStopped };
  // The step that failed, as percent shows it in state 6.
  enum Step : std::int32_t { StepStart = 0, StepRequest = 1, StepTransfer = 2, StepExtract = 4 };
  // lastErrorStr of a download that brought more bytes than its size.
  static constexpr char kTooLong[] = "answer longer than the expected size";
  // lastErrorStr (error 9) of a download whose temporary file was replaced
  // or removed under it: what it wrote is not what the name holds.
  static constexpr char kTempReplaced[] = "temporary file replaced during the download";

  TDownloadItem(FB::BrowserHostPtr host, std::uint64_t number);
  ~TDownloadItem() override;

  bool initWithUrl(const std::string& url, const std::string& postData, const std::u16string& folder,
                   const std::u16string& subfolder, const std::u16string& name, std::uint64_t expectedSize,
                   const std::string& resumeKey, std::uint64_t blockSize, const std::string& charset,
                   FB::JSObjectPtr notify);
  // Writes the content's UTF-8 bytes to the target; false only when the
  // target cannot be named or its folder made.  A file that cannot be
  // written leaves the item failed (error 9) instead of done.
  bool initWithContent(const std::string& content, const std::u16string& folder, const std::u16string& subfolder,
                       const std::u16string& name, FB::JSObjectPtr notify);
  // Target folder = folder + subfolder, target = that + name, each a single
  // sanitised name level.  An empty name is refused unless the item
  // extracts.  False (error 9 recorded) when the folder cannot be made.
  bool setTargetPath(const std::u16string& folder, const std::u16string& subfolder, const std::u16string& name);

  // Page members.
  void start();
  // Abandons the running request without a word: nothing of it reaches the
  // item or the page any more.  Closes the temporary file and clears the
  // received count.  An item whose request it abandoned goes back to state
  // 0, percent 0, so that start runs it again; errors stay as they were.
  // An extraction under way is not a request and goes on.
  void reset();
  std::uint64_t getSize() const { return expectedSize_; }
  std::string getSizeText() const;
  std::uint64_t getDownloadSize() const { return received_; }
  std::string getDownloadSizeText() const;
  std::u16string getName() const { return name_; }

  // The extraction's reports (worker thread).
  void onUnzipProgress(std::uint64_t index, std::uint64_t count) override;
  bool unzipStopRequested() const override { return stopRequested(); }

  const std::u16string& targetPath() const { return targetPath_; }
  const std::u16string& targetFolder() const { return targetFolder_; }
  const std::u16string& tempPath() const { return tempFile_.path(); }
  const std::string& url() const { return url_; }
  const std::string& charset() const { return charset_; }
  std::uint64_t blockSize() const { return blockSize_; }

 private:
  std::shared_ptr<TDownloadItem> self();
  void sendRequest();
  void onData(std::uint64_t request, const std::uint8_t* bytes, std::size_t length, std::uint64_t announced);
  void onRequestComplete(std::uint64_t request, bool success);
  void finishDownload();
  void unzipThread();
  bool commitTempFile();
  // Closes the temporary file this download wrote, which must still be the
  // file its name leads to (another may have been put there meanwhile, by
  // an extraction or anyone else): otherwise, or when the close reports a
  // write that failed late, the step ends with error 9 and nothing is
  // moved onto the target.
  void closeWrittenLocked();
  // Done: the temporary file closed and moved onto the target (or the
  // archive deleted); done or failed: the claim on it given up; stopped:
  // the file closed, the claim kept until the request's end reports the
  // stop.
  void enterLocked(std::int32_t state) override;
  // Under the lock: what one block does to the temporary file.
  void storeBlockLocked(const std::uint8_t* bytes, std::size_t length, std::uint64_t announced);
  // True when the part on disk begins with the bytes of the block (as far
  // as both go).
  bool partBegins(const std::uint8_t* bytes, std::size_t length) const;
  // Forgets the running request and closes its stream: nothing of it
  // reaches the item any more.
  void abandonRequest();

  FB::BrowserHostPtr host_;
  std::u16string name_;
  std::u16string folder_;
  std::u16string subfolder_;
  std::u16string targetPath_;
  std::u16string targetFolder_;
  std::string url_;
  std::string postData_;
  std::string charset_;
  std::uint64_t blockSize_ = 0;
  TLocalFile tempFile_;
  DownloadClaim claim_;
  std::uint64_t expectedSize_ = 0;
  std::atomic<std::uint64_t> received_{0};
  bool resume_ = false;
  bool unzip_ = false;
  // Identifies the current request; callbacks of any other are dropped.
  std::uint64_t requestId_ = 0;
  // Bytes the temporary file held when the current request was sent, and
  // whether its first block is still to come.
  std::uint64_t requestedFrom_ = 0;
  bool firstBlock_ = false;
  std::thread extraction_;
};
