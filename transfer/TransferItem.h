#pragma once
// transfer::TransferItem: the status core of an upload or download item, the
// state machine both run, written once.  It holds the item's state and
// percent, its error number and text, the stop flag of its run, the request
// in flight and the notify callback, and gives the operations every step
// reports through: setState, raiseError and fail, and the page's stop.  An
// item adds only what it does itself as it enters a state (enterLocked):
// an upload closes its file, a download also commits or gives up its
// temporary file.
//
// States all items share: 0 idle, 6 failed (percent holds the failed step),
// 7 stopped.  `start` acts only from 0 and 6 (beginRun); every other state
// is the item's own.  Every change made through setState or fail is
// reported to the notify callback as (state, percent, number), queued to the
// main thread; stop and the quiet moves of enterQuietly report nothing.
//
// The lock guards the state and percent, the setting and clearing of the
// stop flag, the error number and text, what enterLocked does and the
// current request reference.  The state, percent and error number getters
// read without it; no thread takes it twice; page callbacks are queued and
// requests closed only after it is released.
//
// Each run (each start that goes ahead) has a stop flag of its own: a worker
// of an earlier run holds that run's flag (runFlag), which stays set when a
// later run begins with a clear one.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/fb/JSAPIAuto.h"
#include "platform/fb/JSObject.h"
#include "platform/fb/SimpleStreamHelper.h"
#include "transfer/TransferStep.h"

namespace transfer {

class TransferItem : public FB::JSAPIAuto {
 public:
  static constexpr std::int32_t kIdle = 0;
  static constexpr std::int32_t kFailed = 6;
  static constexpr std::int32_t kStopped = 7;

  using RunFlag = std::shared_ptr<std::atomic<bool>>;

  // Page members.
  std::int32_t getState() const { return state_.load(); }
  std::int32_t getPercent() const { return percent_.load(); }
  std::int32_t getLastErrorNum() const { return lastErrorNum_.load(); }
  // A copy taken under the lock: never half of a text being replaced.
  std::string getLastErrorStr() const;
  // Sets the stop flag and moves to 7 (no notify); the request in flight is
  // closed after the lock is released, and the framework then reports it to
  // its completion as failed, which ends its step with error 2.
  void stop();

  // The item's number in its manager's list: the notify's third argument.
  std::uint64_t number() const { return number_; }

 protected:
  explicit TransferItem(std::uint64_t number) : number_(number) {}
  ~TransferItem() override = default;

  // What the item does under the lock as it enters `state` (from setState,
  // fail with kFailed and stop with kStopped), before the state is stored.
  // It may end the step with raiseErrorLocked, except for kFailed and
  // kStopped.
  virtual void enterLocked(std::int32_t state) = 0;

  // The start of the page's start: false, and nothing changes, unless the
  // item is idle or failed; otherwise the error is cleared, the run gets a
  // clear stop flag of its own and percent is 0.  The state stays.
  bool beginRun();

  // Stores state and percent and queues the notify.  A stopped run ends
  // the step instead, with error 2.
  void setState(std::int32_t state, std::int32_t percent);
  // Records the error, moves to 6 (no notify) and ends the step.
  [[noreturn]] void raiseError(std::int32_t number, const std::string& text);
  [[noreturn]] void raiseErrorLocked(std::int32_t number, const std::string& text);
  // The end of a failed step: 6 with the step as percent, error 2 "User
  // beak" in place of any other when the run was stopped, one notify.
  void fail(std::int32_t step);
  // Runs one step; whatever escapes it ends it with fail(step).
  template <class F>
  void runStep(std::int32_t step, F&& body) {
    transfer::runStep(std::forward<F>(body), [&] { fail(step); });
  }

  // A move no notify reports (start's own moves, a download's set-up).
  void enterQuietly(std::int32_t state, std::int32_t percent) {
    state_ = state;
    percent_ = percent;
  }
  // An error recorded without ending a step.
  void recordError(std::int32_t number, const std::string& text);
  void recordErrorLocked(std::int32_t number, const std::string& text);
  // The text alone, the number as it was.
  void recordErrorText(const std::string& text);

  bool stopRequested() const;
  // The flag of the current run, for a worker to hold.
  RunFlag runFlag() const;

  // Forgets the request in flight without closing it; gives it.
  std::shared_ptr<FB::SimpleStreamHelper> dropRequest();

  mutable std::mutex mutex_;
  // The request in flight (guarded by mutex_): stop closes it.
  std::shared_ptr<FB::SimpleStreamHelper> currentRequest_;
  // The page's notify callback; empty: nothing is reported.
  FB::JSObjectPtr notify_;

 private:
  bool stopRequestedLocked() const { return stopFlag_->load(); }
  // Queued to the main thread; a host that has gone takes no more calls.
  void notify(std::int32_t state, std::int32_t percent);

  const std::uint64_t number_;
  std::atomic<std::int32_t> state_{kIdle};
  std::atomic<std::int32_t> percent_{0};
  RunFlag stopFlag_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<std::int32_t> lastErrorNum_{NoError};
  std::string lastErrorStr_;
};

}  // namespace transfer
