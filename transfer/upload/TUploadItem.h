#pragma once
// TUploadItem: one local file on its way to the mail server, in checksummed,
// resumable, optionally compressed blocks.
//
// Threads: every page member, request completion and state change runs on
// the main thread.  The checksum pass reads the file on a worker thread
// through a handle of its own and hands its progress and its result back
// through the host's queue; the queued calls and the request completions
// hold the item only weakly, so one that arrives for an item that has gone
// is dropped.  Destroying an item stops it first and waits for its pass.
//
// States (`state`, first notify argument): 0 idle, 1 checksumming (and
// querying after the pass), 2 querying with known checksums, 3 uploading,
// 4 the server holds the file (checksum match), 5 every byte sent, 6 failed
// (`percent` holds the failed step), 7 stopped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPIAuto.h"
#include "platform/fb/JSObject.h"
#include "platform/fb/PluginCore.h"
#include "platform/fb/PostBufferPool.h"
#include "platform/fb/SimpleStreamHelper.h"
#include "helpers/TLocalFile.h"
#include "transfer/TransferItem.h"
#include "transfer/upload/ChecksumPass.h"
#include "transfer/upload/DeflateAhead.h"

class TUploadItem : public transfer::TransferItem {
 public:
  enum State : std::int32_t { Idle = kIdle, Checksumming = 1, Querying = 2, Uploading = 3, ServerHasFile = 4,
                              AllSent = 5, Failed = kFailed, Stopped = kStopped };
  enum Step : std::int32_t { StepStart = 0, StepChecksum = 2, StepSendQuery = 3, StepQueryAnswer = 4,
                             StepSendBlock = 5, StepBlockAnswer = 6 };

  // The settings a new item takes from its manager.
  struct Settings {
    std::string queryUrl;
    std::string uploadUrl;
    std::uint64_t blockSize = 0;
    std::uint64_t compression = 0;
    bool netfolder = true;
    bool keepFullPath = false;
    FB::JSObjectPtr notify;
  };

  TUploadItem(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host, std::uint64_t index, std::u16string path);
  ~TUploadItem() override;

  void setup(const Settings& settings);
  // What resume_netfolder gives a new item.
  void setResume(const std::string& passedCrc2, const std::string& attachmentId);

  // Page methods of the state machine (stop is the status core's).
  void start();
  void reset();

  // Page members (registration order in the constructor).
  std::uint64_t getSize();
  std::string getSizeStr();
  std::u16string getName() const { return path_; }
  std::string getAttachmentId() const { return attachmentId_; }
  bool getKeepFullPath() const { return keepFullPath_; }
  void setKeepFullPath(bool keep) { keepFullPath_ = keep; }
  std::string getContentType();
  void init(std::optional<FB::JSObjectPtr> options);
  std::u16string read(std::uint64_t offset, std::uint64_t length);
  std::u16string readAll();
  std::string base64(std::uint64_t offset, std::uint64_t length);
  std::string base64ln(std::uint64_t lineLength);
  std::string crc(std::int32_t type);
  void setDisplay(const std::u16string& name) { displayName_ = name; }
  void setExtAttributes(const std::string& text) { extraArgument_ = text; }
  void shellExec(const std::u16string& operation);

  // Read by tests and by the manager.
  std::uint64_t blockSize() const { return blockSize_; }
  std::uint64_t compression() const { return compression_; }
  bool netfolder() const { return netfolder_; }
  std::string crcText();
  std::string crc2Text();

  // Reads larger than this give a script error instead of an allocation
  // that may not fit: the page's byte strings hold the whole result.
  static constexpr std::uint64_t kMaxPageRead = 256ull * 1024 * 1024;

 private:
  std::shared_ptr<TUploadItem> self();

  // Ending (4, 5, 6) or stopped: the file is closed and what was read
  // ahead of it let go.
  void enterLocked(std::int32_t state) override;

  // The checksum pass (worker thread) and its hand-back (main thread).
  void startChecksumPass();
  static void runPass(const upload::PassSettings& settings, const RunFlag& run, const std::weak_ptr<TUploadItem>& weak,
                      const FB::BrowserHostPtr& host);
  void prefetchFirstBlock();
  void finishPrefetch();
  void onPassProgress(const RunFlag& run, int percent);
  void onPassEnd(const RunFlag& run, upload::PassOutcome outcome);

  // The exchange with the server (main thread).
  void sendQuery();
  void onQueryResponse(bool success, const std::uint8_t* data, std::size_t size);
  void sendBlock(std::uint64_t offset);
  void onBlockResponse(std::uint64_t nextOffset, bool success, const std::uint8_t* data, std::size_t size);
  void seekForUpload(std::uint64_t offset);
  std::uint64_t uploadBlockSize() const;
  using Block = std::shared_ptr<FB::PostBuffer>;
  Block readBlock(std::uint64_t length);
  // Replaces the block by its compressed form when that is smaller: the
  // one compressed ahead for it, else compressed now.
  bool compressBlock(Block& block);
  void readAhead(std::uint64_t offset);
  // Hands the block read ahead to the worker that compresses it while the
  // block before it travels (with compression on).
  void deflateReadAhead();
  Block takeReadAhead(std::uint64_t offset, std::uint64_t length);
  void closeFile();
  void startRequest(FB::BrowserStreamRequest& request);

  // Reading members: the item's own file, positioned and read whole.
  std::optional<std::string> readRange(std::uint64_t offset, std::uint64_t length);
  std::optional<std::string> readWholeFile();

  std::weak_ptr<FB::PluginCore> plugin_;
  FB::BrowserHostPtr host_;
  const std::u16string path_;
  std::u16string displayName_;
  std::string queryUrl_;
  std::string uploadUrl_;
  std::string extraArgument_;
  std::string attachmentId_;
  std::string passedCrc2_;
  std::uint64_t blockSize_ = 0;
  std::uint64_t compression_ = 0;
  bool netfolder_ = true;
  bool keepFullPath_ = false;
  TLocalFile file_;
  std::string crc_;
  std::string crc2_;
  std::uint64_t size_ = 0;
  // The block after the one on its way, read while it travels: the answer
  // almost always asks for it next.  Main thread only.
  struct ReadAhead {
    std::uint64_t offset = 0;
    Block block;
  };
  std::optional<ReadAhead> readAhead_;
  // Blocks are read straight into these and posted from them.
  FB::PostBufferPool blockBuffers_;
  upload::DeflateAhead deflateAhead_;
  std::thread pass_;
  // Reads the first block while the pass reads the file; its buffer is
  // main-thread property again once the thread is joined.
  std::thread prefetch_;
  Block firstBlock_;
};
