/*
 * Keeps the run state shared by uploads and downloads under one mutex. beginRun opens a run, and
 * setState, raiseError and fail move it forward. The page's stop can cut in from another thread.
 * Each item's own work happens in enterLocked, which always runs under the lock before the new
 * state is stored. Page notifications are sent only after the lock is released.
 */
#include "transfer/TransferItem.h"

namespace transfer {

std::string TransferItem::getLastErrorStr() const {
  const std::lock_guard lock(mutex_);
  return lastErrorStr_;
}

bool TransferItem::stopRequested() const {
  const std::lock_guard lock(mutex_);
  return stopRequestedLocked();
}

TransferItem::RunFlag TransferItem::runFlag() const {
  const std::lock_guard lock(mutex_);
  return stopFlag_;
}

bool TransferItem::beginRun() {
  const std::lock_guard lock(mutex_);
  // A refused start changes nothing: the error, the stop flag and the percent keep their values.
  if (state_ != kIdle && state_ != kFailed) return false;
  lastErrorNum_ = NoError;
  lastErrorStr_.clear();
  // A fresh flag per run: a worker of an earlier run keeps its own, set one.
  stopFlag_ = std::make_shared<std::atomic<bool>>(false);
  percent_ = 0;
  return true;
}

void TransferItem::setState(std::int32_t state, std::int32_t percent) {
  {
    const std::lock_guard lock(mutex_);
    // A stopped run is caught before enterLocked and the store. It ends in state 6 with error 2,
    // and the throw releases the lock without any notify.
    if (stopRequestedLocked()) raiseErrorLocked(UserStopped, kUserBreak);
    enterLocked(state);
    state_ = state;
    percent_ = percent;
  }
  // Sent outside the lock, so a page callback can never wait on it.
  notify(state, percent);
}

void TransferItem::raiseError(std::int32_t number, const std::string& text) {
  const std::lock_guard lock(mutex_);
  raiseErrorLocked(number, text);
}

void TransferItem::raiseErrorLocked(std::int32_t number, const std::string& text) {
  recordErrorLocked(number, text);
  state_ = kFailed;
  throw StepFailure(text);
}

void TransferItem::fail(std::int32_t step) {
  {
    const std::lock_guard lock(mutex_);
    state_ = kFailed;
    percent_ = step;
    // Only records the error and does not throw, since fail is already the end of the step. Error
    // 2 replaces any error the step recorded itself.
    if (stopRequestedLocked()) recordErrorLocked(UserStopped, kUserBreak);
    enterLocked(kFailed);
  }
  notify(kFailed, step);
}

void TransferItem::stop() {
  std::shared_ptr<FB::SimpleStreamHelper> request;
  {
    const std::lock_guard lock(mutex_);
    stopFlag_->store(true);
    enterLocked(kStopped);
    state_ = kStopped;
    // A local copy is taken, so the request stays alive to be closed even if dropRequest clears
    // the member at the same time.
    request = currentRequest_;
  }
  if (request) request->closeStream();
}

void TransferItem::recordError(std::int32_t number, const std::string& text) {
  const std::lock_guard lock(mutex_);
  recordErrorLocked(number, text);
}

void TransferItem::recordErrorLocked(std::int32_t number, const std::string& text) {
  lastErrorNum_ = number;
  lastErrorStr_ = text;
}

void TransferItem::recordErrorText(const std::string& text) {
  const std::lock_guard lock(mutex_);
  lastErrorStr_ = text;
}

std::shared_ptr<FB::SimpleStreamHelper> TransferItem::dropRequest() {
  const std::lock_guard lock(mutex_);
  // Once the member is null, a later stop no longer closes that request.
  return std::exchange(currentRequest_, nullptr);
}

void TransferItem::notify(std::int32_t state, std::int32_t percent) {
  if (!notify_) return;
  try {
    // The page receives the values as state, percent and the item's number, in that order.
    notify_->invokeAsync("", {FB::variant(state), FB::variant(percent), FB::variant(number_)});
  } catch (...) {
    // The state is recorded whether or not the page hears of it.
  }
}

}  // namespace transfer
