#include "transfer/download/TDownloadItem.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fb/BrowserStream.h"
#include "platform/fb/JSObject.h"
#include "platform/fb/URI.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "helpers/DecimalText.h"
#include "helpers/ErrorText.h"
#include "helpers/LocalNames.h"
#include "transfer/download/TMySimpleStreamHelper.h"
#include "transfer/download/ZipEntryNames.h"

namespace {

constexpr std::size_t kRequestBufferSize = 0x100000;
constexpr char kNetError[] = "query net error";

std::string decimal(std::uint64_t value) {
  std::string text;
  appendDecimal(text, value);
  return text;
}

bool writeAll(TLocalFile& file, const std::uint8_t* bytes, std::size_t length) {
  return file.write(bytes, length) == length;
}

// Progress against the whole file: a continued request announces only the
// rest, which follows the part already on disk.  Never past 100, though a
// server may send more than it announced.
std::int32_t progressPercent(std::uint64_t received, std::uint64_t before, std::uint64_t announced,
                             std::uint64_t expected) {
  std::uint64_t whole = expected;
  if (announced != 0) whole = announced > UINT64_MAX - before ? UINT64_MAX : before + announced;
  if (whole == 0) return 0;
  if (received >= whole) return 100;
  return static_cast<std::int32_t>(received <= UINT64_MAX / 100 ? received * 100 / whole : received / (whole / 100));
}

}  // namespace

TDownloadItem::TDownloadItem(FB::BrowserHostPtr host, std::uint64_t number)
    : transfer::TransferItem(number), host_(std::move(host)) {
  registerProperty("size", &TDownloadItem::getSize);
  registerProperty("size_str", &TDownloadItem::getSizeText);
  registerProperty("downloadSize", &TDownloadItem::getDownloadSize);
  registerProperty("downloadSize_str", &TDownloadItem::getDownloadSizeText);
  registerProperty("name", &TDownloadItem::getName);
  registerProperty("state", &TDownloadItem::getState);
  registerProperty("percent", &TDownloadItem::getPercent);
  registerProperty("lastErrorStr", &TDownloadItem::getLastErrorStr);
  registerProperty("lastErrorNum", &TDownloadItem::getLastErrorNum);
  registerMethod("start", &TDownloadItem::start);
  registerMethod("reset", &TDownloadItem::reset);
  registerMethod("stop", &TDownloadItem::stop);
}

TDownloadItem::~TDownloadItem() {
  try {
    stop();
  } catch (...) {
    // A destructor reports nothing.
  }
  // The extraction works on this item: it sees the stop between entries.
  if (extraction_.joinable()) extraction_.join();
}

std::shared_ptr<TDownloadItem> TDownloadItem::self() {
  return std::static_pointer_cast<TDownloadItem>(shared_from_this());
}

bool TDownloadItem::setTargetPath(const std::u16string& folder, const std::u16string& subfolder,
                                  const std::u16string& name) {
  const std::u16string leaf = safeLocalName(name);
  if (leaf.empty() && !unzip_) {
    win::setLastError(EINVAL);
    recordError(transfer::SystemError, formatLastErrorText());
    return false;
  }
  std::u16string targetFolder = folder + safeLocalName(subfolder);
  if (!ensureDirectory(targetFolder)) {
    recordError(transfer::SystemError, formatLastErrorText());
    return false;
  }
  targetFolder_ = std::move(targetFolder);
  // The target must never be mistaken for a download in progress.
  targetPath_ = notTempDownloadName(targetFolder_ + leaf);
  return true;
}

bool TDownloadItem::initWithUrl(const std::string& url, const std::string& postData, const std::u16string& folder,
                                const std::u16string& subfolder, const std::u16string& name,
                                std::uint64_t expectedSize, const std::string& resumeKey, std::uint64_t blockSize,
                                const std::string& charset, FB::JSObjectPtr notify) {
  expectedSize_ = expectedSize;
  blockSize_ = blockSize;
  notify_ = std::move(notify);
  url_ = url;
  postData_ = postData;
  folder_ = folder;
  subfolder_ = subfolder;
  name_ = name;
  charset_ = charset;
  unzip_ = !charset_.empty();
  if (folder_.empty() || !setTargetPath(folder_, subfolder_, name_)) return false;
  tempFile_.setPath(tempDownloadName(targetPath_));
  if (!resumeKey.empty()) {
    url_ += url_.find('?') == std::string::npos ? '?' : '&';
    url_ += FB::URI::urlEncode(resumeKey);
    url_ += '=';
    resume_ = true;
  }
  return true;
}

bool TDownloadItem::initWithContent(const std::string& content, const std::u16string& folder,
                                    const std::u16string& subfolder, const std::u16string& name,
                                    FB::JSObjectPtr notify) {
  notify_ = std::move(notify);
  folder_ = folder;
  subfolder_ = subfolder;
  name_ = name;
  if (folder_.empty() || !setTargetPath(folder_, subfolder_, name_)) return false;
  tempFile_.setPath(tempDownloadName(targetPath_));
  // A download of the same target under way keeps its file.
  const DownloadClaim claim = DownloadClaim::take(tempFile_.path());
  // A close that fails is a write that failed late.
  const bool written = claim.held() && tempFile_.create() &&
                       writeAll(tempFile_, reinterpret_cast<const std::uint8_t*>(content.data()), content.size()) &&
                       tempFile_.close();
  tempFile_.close();
  if (written && moveFileReplacing(tempFile_.path(), targetPath_)) {
    enterQuietly(Done, 100);
    return true;
  }
  // The page sees a failed item rather than a "done" file that is missing.
  const std::lock_guard guard(mutex_);
  recordErrorLocked(transfer::SystemError, formatLastErrorText());
  // Only a file this item holds is removed; a name it refused is not its own.
  if (claim.held()) win::removeFile(toLongPath(tempFile_.path()));
  enterQuietly(Failed, StepRequest);
  return true;
}

std::string TDownloadItem::getSizeText() const { return decimal(expectedSize_); }

std::string TDownloadItem::getDownloadSizeText() const { return decimal(received_); }

void TDownloadItem::start() {
  if (!beginRun()) return;
  abandonRequest();
  if (url_.empty()) {
    recordError(transfer::NoUrl, "");
    fail(StepStart);
    return;
  }
  runStep(StepRequest, [&] { sendRequest(); });
}

void TDownloadItem::sendRequest() {
  received_ = 0;
  std::string url = url_;
  const std::uint64_t request = ++requestId_;
  {
    const std::lock_guard guard(mutex_);
    if (!claim_.held()) claim_ = DownloadClaim::take(tempFile_.path());
    if (!claim_.held()) raiseErrorLocked(transfer::SystemError, formatLastErrorText());
    if (resume_) {
      std::uint64_t size = 0;
      if (!tempFile_.openForAppend(size)) raiseErrorLocked(transfer::SystemError, formatLastErrorText());
      // More than the whole file cannot be the head of it: start over.
      if (expectedSize_ != 0 && size > expectedSize_) {
        if (!tempFile_.truncate(0)) raiseErrorLocked(transfer::SystemError, formatLastErrorText());
        size = 0;
      }
      received_ = size;
      appendDecimal(url, size);
    } else if (!tempFile_.create()) {
      // Made empty now, so an empty answer or an older temporary file is
      // never taken for a finished download.
      raiseErrorLocked(transfer::SystemError, formatLastErrorText());
    }
    requestedFrom_ = received_;
    firstBlock_ = true;
  }
  if (resume_ && expectedSize_ != 0 && expectedSize_ == received_) {
    finishDownload();
    return;
  }
  FB::BrowserStreamRequest streamRequest(FB::URI::fromString(url), postData_.empty() ? "GET" : "POST");
  streamRequest.setCallback(FB::weakCallback(
      self(), [request](TDownloadItem& item, bool success, const FB::HeaderMap&, const std::uint8_t*, std::size_t) {
        item.onRequestComplete(request, success);
      }));
  streamRequest.setBufferSize(kRequestBufferSize);
  if (!postData_.empty()) streamRequest.setPostData(postData_, "");
  const FB::BrowserStreamPtr stream = host_->createStream(streamRequest);
  if (!stream) {
    if (win::lastError() == 0) win::setLastError(ECONNREFUSED);
    raiseError(transfer::SystemError, formatLastErrorText());
  }
  auto observer = std::make_shared<TMySimpleStreamHelper>(
      streamRequest.callback,
      FB::weakCallback(self(), [request](TDownloadItem& item, const std::uint8_t* bytes, std::size_t length,
                                         std::uint64_t announced) { item.onData(request, bytes, length, announced); }));
  observer->keepAliveUntilCompleted();
  stream->attachObserver(observer);
  const std::lock_guard guard(mutex_);
  currentRequest_ = std::move(observer);
}

void TDownloadItem::onData(std::uint64_t request, const std::uint8_t* bytes, std::size_t length,
                           std::uint64_t announced) {
  if (request != requestId_) return;
  transfer::runStep(
      [&] {
        {
          const std::lock_guard guard(mutex_);
          // Closed by stop or reset: the block belongs to nobody any more.
          if (!tempFile_.isOpen()) return;
          storeBlockLocked(bytes, length, announced);
        }
        setState(Receiving, progressPercent(received_, requestedFrom_, announced, expectedSize_));
      },
      [&] {
        abandonRequest();
        fail(StepTransfer);
      });
}

void TDownloadItem::storeBlockLocked(const std::uint8_t* bytes, std::size_t length, std::uint64_t announced) {
  // A resumed request answered with the whole file (the server ignored the
  // key): the answer replaces what was on disk instead of following it.
  // Its length alone could be a lie about the rest, which would then land
  // at the start of the file: the answer must also begin as the file does.
  if (std::exchange(firstBlock_, false) && requestedFrom_ != 0 && expectedSize_ != 0 &&
      announced == expectedSize_ && partBegins(bytes, length)) {
    if (!tempFile_.truncate(0)) raiseErrorLocked(transfer::SystemError, formatLastErrorText());
    received_ = 0;
    requestedFrom_ = 0;
  }
  if (expectedSize_ != 0 && length > expectedSize_ - received_) {
    // Nothing of this answer can be trusted, and a later resume must not
    // build on it: the file goes back to what it held before the request.
    tempFile_.truncate(requestedFrom_);
    raiseErrorLocked(transfer::NetError, kTooLong);
  }
  if (!writeAll(tempFile_, bytes, length)) raiseErrorLocked(transfer::SystemError, formatLastErrorText());
  received_ += length;
}

bool TDownloadItem::partBegins(const std::uint8_t* bytes, std::size_t length) const {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, requestedFrom_));
  std::vector<std::uint8_t> head(count);
  const win::File part = win::File::open(toLongPath(tempFile_.path()), win::File::Access::Read);
  return part.isOpen() && part.readAt(0, head.data(), count).value_or(0) == count &&
         std::equal(head.begin(), head.end(), bytes);
}

void TDownloadItem::onRequestComplete(std::uint64_t request, bool success) {
  if (request != requestId_) return;
  dropRequest();
  runStep(StepTransfer, [&] {
    if (!success) raiseError(transfer::NetError, kNetError);
    finishDownload();
  });
}

void TDownloadItem::finishDownload() {
  // A plain download keeps its file open until the commit checks it.
  if (!unzip_) {
    setState(Done, 100);
    return;
  }
  {
    const std::lock_guard guard(mutex_);
    closeWrittenLocked();
    enterQuietly(Unzipping, 0);
  }
  try {
    // An extraction of an earlier start has reported its end already.
    if (extraction_.joinable()) extraction_.join();
    extraction_ = std::thread([this] { unzipThread(); });
  } catch (const std::system_error& e) {
    win::setLastError(static_cast<std::uint32_t>(e.code().value()));
    raiseError(transfer::SystemError, formatLastErrorText());
  }
}

void TDownloadItem::unzipThread() {
  // runStep catches everything: nothing may escape a thread.
  runStep(StepTransfer, [&] {
    setState(Unzipping, 0);
    if (unzipArchiveToFolder(tempFile_.path(), targetFolder_, blockSize_, *this, charset_)) {
      setState(Done, 100);
      return;
    }
    recordErrorText(formatLastErrorText());
    setState(Failed, StepExtract);
  });
}

void TDownloadItem::onUnzipProgress(std::uint64_t index, std::uint64_t count) {
  setState(Unzipping, count == 0 ? 0 : static_cast<std::int32_t>(index * 100 / count));
}

bool TDownloadItem::commitTempFile() {
  if (unzip_) {
    win::removeFile(toLongPath(tempFile_.path()));
    return true;
  }
  closeWrittenLocked();
  return moveFileReplacing(tempFile_.path(), targetPath_);
}

void TDownloadItem::closeWrittenLocked() {
  // Closed already: a stop closed it, and the stop ends the step instead.
  if (!tempFile_.isOpen()) return;
  if (!tempFile_.isAtPath()) {
    tempFile_.close();
    raiseErrorLocked(transfer::SystemError, kTempReplaced);
  }
  if (!tempFile_.close()) raiseErrorLocked(transfer::SystemError, formatLastErrorText());
}

void TDownloadItem::enterLocked(std::int32_t state) {
  if (state != Done && state != Failed && state != Stopped) return;
  // Done closes the file as it commits it, and checks that close.
  if (state != Done) tempFile_.close();
  // The rename is atomic: when it fails the older target is still whole.
  if (state == Done && !commitTempFile()) raiseErrorLocked(transfer::SystemError, formatLastErrorText());
  // A stopped request keeps its claim until its end reports the stop.
  if (state != Stopped) claim_.release();
}

void TDownloadItem::reset() {
  {
    const std::lock_guard guard(mutex_);
    tempFile_.close();
    // An extraction works on the file it holds; only a request is abandoned.
    if (getState() != Unzipping) {
      claim_.release();
      // The abandoned request would have moved the item on; without it the
      // item must be startable again.
      if (currentRequest_) enterQuietly(Idle, 0);
    }
  }
  received_ = 0;
  // reset reports nothing: the request is abandoned, not failed, so neither
  // its late blocks nor the completion its closing brings reach the item.
  abandonRequest();
}

void TDownloadItem::abandonRequest() {
  ++requestId_;
  if (const auto request = dropRequest()) request->closeStream();
}
