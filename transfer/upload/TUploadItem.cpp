#include "transfer/upload/TUploadItem.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/win/File.h"
#include "transfer/upload/UploadExchange.h"

namespace {

// A pass that failed without a number of its own, as at memory exhaustion in
// any step: no error, no text, so queuing its end needs no more memory
// than the call itself.
upload::PassOutcome failedPass(const upload::PassOutcome& outcome) {
  upload::PassOutcome failed;
  failed.size = outcome.size;
  failed.blockSize = outcome.blockSize;
  return failed;
}

}  // namespace

TUploadItem::TUploadItem(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host, std::uint64_t index,
                         std::u16string path)
    : transfer::TransferItem(index), plugin_(std::move(plugin)), host_(std::move(host)), path_(path),
      file_(std::move(path)) {
  registerProperty("size", &TUploadItem::getSize);
  registerProperty("size_str", &TUploadItem::getSizeStr);
  registerProperty("name", &TUploadItem::getName);
  registerProperty("state", &TUploadItem::getState);
  registerProperty("percent", &TUploadItem::getPercent);
  registerProperty("attachmentId", &TUploadItem::getAttachmentId);
  registerProperty("lastErrorStr", &TUploadItem::getLastErrorStr);
  registerProperty("lastErrorNum", &TUploadItem::getLastErrorNum);
  registerProperty("keepfullpath", &TUploadItem::getKeepFullPath, &TUploadItem::setKeepFullPath);
  registerProperty("contentType", &TUploadItem::getContentType);
  registerMethod("init", &TUploadItem::init);
  registerMethod("read", &TUploadItem::read);
  registerMethod("readAll", &TUploadItem::readAll);
  registerMethod("base64", &TUploadItem::base64);
  registerMethod("base64ln", &TUploadItem::base64ln);
  registerMethod("crc", &TUploadItem::crc);
  registerMethod("setDisplay", &TUploadItem::setDisplay);
  registerMethod("setExtAttributes", &TUploadItem::setExtAttributes);
  registerMethod("shellExec", &TUploadItem::shellExec);
  registerMethod("start", &TUploadItem::start);
  registerMethod("reset", &TUploadItem::reset);
  registerMethod("stop", &TUploadItem::stop);
}

TUploadItem::~TUploadItem() {
  try {
    stop();
  } catch (...) {
    // A destructor reports nothing.
  }
  // The pass sees the stop at its next block; nothing of it runs past the item.
  if (pass_.joinable()) pass_.join();
  finishPrefetch();
}

std::shared_ptr<TUploadItem> TUploadItem::self() { return std::static_pointer_cast<TUploadItem>(shared_from_this()); }

void TUploadItem::setup(const Settings& s) {
  queryUrl_ = s.queryUrl;
  uploadUrl_ = s.uploadUrl;
  blockSize_ = s.blockSize;
  compression_ = s.compression;
  netfolder_ = s.netfolder;
  keepFullPath_ = s.keepFullPath;
  notify_ = s.notify;
}

void TUploadItem::setResume(const std::string& passedCrc2, const std::string& attachmentId) {
  passedCrc2_ = passedCrc2;
  attachmentId_ = attachmentId;
  netfolder_ = true;
}

std::string TUploadItem::crcText() {
  std::lock_guard lock(mutex_);
  return crc_;
}

std::string TUploadItem::crc2Text() {
  std::lock_guard lock(mutex_);
  return crc2_;
}

// ---- what the upload adds to the status core

void TUploadItem::enterLocked(std::int32_t state) {
  if (state == ServerHasFile || state == AllSent || state == Failed || state == Stopped) closeFile();
}

// ---- page methods of the state machine

void TUploadItem::start() {
  if (!beginRun()) return;
  dropRequest();
  if (queryUrl_.empty() || uploadUrl_.empty()) {
    recordError(transfer::NoUrl, "");
    fail(StepStart);
    return;
  }
  if (!crcText().empty() && !attachmentId_.empty()) {
    enterQuietly(Querying, 0);
    sendQuery();
    return;
  }
  enterQuietly(Checksumming, 0);
  startChecksumPass();
}

void TUploadItem::reset() {
  std::lock_guard lock(mutex_);
  currentRequest_.reset();
  readAhead_.reset();
  deflateAhead_.drop();
  crc_.clear();
  crc2_.clear();
}

// ---- the checksum pass

// The first block is read beside the pass, which reads the whole file
// meanwhile: the blocks then start as soon as the query is answered, and the
// block's memory (a page fault per page when first touched, which on a
// virtual machine can cost more than the copy that fills it) is faulted in
// off the way.  A read that does not come whole leaves the block to be read
// when it is due, as any other.
void TUploadItem::prefetchFirstBlock() {
  constexpr std::uint64_t kWorthPrefetching = 2 * 1024 * 1024;
  const std::uint64_t size = getSize();
  const std::uint64_t block = std::min(blockSize_ ? blockSize_ : upload::automaticBlockSize(size), size);
  if (block < kWorthPrefetching || prefetch_.joinable()) return;
  try {
    firstBlock_ = blockBuffers_.take(static_cast<std::size_t>(block));
    firstBlock_->setSize(0);
    prefetch_ = std::thread([buffer = firstBlock_, length = static_cast<std::size_t>(block), path = path_] {
      const win::File file = win::File::open(path, win::File::Access::Read);
      if (file.isOpen() && file.readAt(0, buffer->fill(), length).value_or(0) == length) buffer->setSize(length);
    });
  } catch (const std::exception&) {
    // No buffer or no thread: the first block is read when it is due.
    firstBlock_.reset();
  }
}

void TUploadItem::finishPrefetch() {
  if (prefetch_.joinable()) prefetch_.join();
}

void TUploadItem::startChecksumPass() {
  prefetchFirstBlock();
  const upload::PassSettings settings{path_, blockSize_, netfolder_};
  const RunFlag run = runFlag();
  const std::weak_ptr<TUploadItem> weak = self();
  const FB::BrowserHostPtr host = host_;
  try {
    // A pass of an earlier run has been stopped and has reported its end.
    if (pass_.joinable()) pass_.join();
    pass_ = std::thread([settings, run, weak, host] { runPass(settings, run, weak, host); });
  } catch (const std::system_error&) {
    fail(StepChecksum);
  }
}

// The pass's thread.  Its reports reach the item through the host's queue,
// which needs memory too: a progress report that finds none fails the pass,
// as memory exhaustion inside it does, and an end that cannot be queued is
// queued again a moment later, as a failure, until the queue takes it, the
// host shuts down or the item goes.  Nothing escapes the thread.
void TUploadItem::runPass(const upload::PassSettings& settings, const RunFlag& run,
                          const std::weak_ptr<TUploadItem>& weak, const FB::BrowserHostPtr& host) {
  upload::PassOutcome outcome;
  try {
    outcome = upload::runChecksumPass(settings, *run, [&](int percent) {
      host->scheduleOnMainThread(weak, [run, percent](TUploadItem& item) { item.onPassProgress(run, percent); });
    });
  } catch (...) {
    outcome = failedPass(outcome);
  }
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
    try {
      host->scheduleOnMainThread(weak, [run, outcome](TUploadItem& item) { item.onPassEnd(run, outcome); });
      return;
    } catch (...) {
      outcome = failedPass(outcome);
    }
    if (weak.expired() || host->isShutDown()) return;
    std::this_thread::sleep_for(pause);
  }
}

void TUploadItem::onPassProgress(const RunFlag& run, int percent) {
  // A stopped pass ends through onPassEnd, once; progress of an earlier
  // run is stale.
  if (run != runFlag() || run->load() || getState() != Checksumming) return;
  runStep(StepChecksum, [&] { setState(Checksumming, percent); });
}

void TUploadItem::onPassEnd(const RunFlag& run, upload::PassOutcome outcome) {
  finishPrefetch();
  if (run != runFlag()) return;
  bool passed = false;
  runStep(StepChecksum, [&] {
    using End = upload::PassOutcome::End;
    if (outcome.end == End::Stopped) raiseError(transfer::UserStopped, transfer::kUserBreak);
    {
      std::lock_guard lock(mutex_);
      size_ = outcome.size;
      // A block size the page set during the pass is for the next run.
      if (blockSize_ == 0) blockSize_ = outcome.blockSize;
    }
    if (outcome.end == End::Failed) {
      if (outcome.error != 0) raiseError(outcome.error, outcome.text);
      throw transfer::StepFailure("checksum pass failed");
    }
    setState(Checksumming, 100);
    std::string crc2;
    {
      std::lock_guard lock(mutex_);
      crc_ = outcome.crc;
      if (!outcome.crc2.empty()) crc2_ = outcome.crc2;
      crc2 = crc2_;
    }
    if (!passedCrc2_.empty() && crc2 != passedCrc2_)
      raiseError(transfer::ChecksumMismatch, "crc not the same as the passed " + crc2 + " != " + passedCrc2_);
    passed = true;
  });
  if (passed) sendQuery();
}
