/*
 * Keeps queued calls and a time-ordered timer map under one mutex. run calls runOne repeatedly;
 * runOne takes one queued call, or else the earliest due timer, under the lock, then runs it and
 * afterTask outside it. When nothing is ready, run sleeps on wake_ until a post, an exit request,
 * the next timer's due time or the deadline. It ends Idle once the queue and timers are empty and
 * no work is held.
 */
#include "host/browser/MainLoop.h"

#include <algorithm>

namespace qvhost {

void MainLoop::post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
  }
  wake_.notify_all();
}

std::uint64_t MainLoop::addTimer(std::chrono::milliseconds delay, std::function<void()> call, bool repeat) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextTimer_++;
  // A negative delay is clamped to zero, making the timer due at once.
  delay = std::max(delay, std::chrono::milliseconds(0));
  timers_.emplace(Clock::now() + delay, Timer{id, std::move(call), repeat ? std::optional(delay) : std::nullopt});
  return id;
}

void MainLoop::cancelTimer(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(timers_, [id](const auto& entry) { return entry.second.id == id; });
  // A repeating timer is out of timers_ while its call runs, so erase_if misses it; the flag keeps
  // runTimer from putting it back.
  if (id == running_) runningCancelled_ = true;
}

void MainLoop::holdWork() {
  std::lock_guard lock(mutex_);
  ++held_;
}

void MainLoop::releaseWork() {
  {
    std::lock_guard lock(mutex_);
    // Surplus releases stop at zero instead of going negative.
    if (held_ > 0) --held_;
  }
  wake_.notify_all();
}

void MainLoop::requestExit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first exit code asked for wins.
    if (!exitCode_) exitCode_ = code;
  }
  wake_.notify_all();
}

std::optional<int> MainLoop::exitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

// Runs one due timer; a repeating one is due again its delay after the call.
bool MainLoop::runTimer(Timers::node_type node) {
  Timer& timer = node.mapped();
  if (!timer.every) {
    timer.call();
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    running_ = timer.id;
    runningCancelled_ = false;
  }
  timer.call();
  std::lock_guard lock(mutex_);
  running_ = 0;
  if (!runningCancelled_) {
    // The next due time counts from the end of the call: a 100 ms timer whose call takes 30 ms
    // runs again about 130 ms after it started.
    node.key() = Clock::now() + *timer.every;
    timers_.insert(std::move(node));
  }
  return true;
}

// Runs one queued call, else one due timer.  Gives false when neither was
// ready.
bool MainLoop::runOne() {
  std::function<void()> call;
  Timers::node_type timer;
  {
    std::lock_guard lock(mutex_);
    // Queued calls go before due timers.
    if (!queue_.empty()) {
      call = std::move(queue_.front());
      queue_.pop_front();
    } else if (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
      timer = timers_.extract(timers_.begin());
    } else {
      return false;
    }
  }
  if (call) call();
  else runTimer(std::move(timer));
  if (afterTask_) afterTask_();
  return true;
}

MainLoop::End MainLoop::run(std::optional<Clock::time_point> deadline) {
  for (;;) {
    if (exitCode()) return End::Exit;
    if (deadline && Clock::now() >= *deadline) return End::Timeout;
    if (runOne()) continue;
    std::unique_lock lock(mutex_);
    // Checked again under the lock, since a call may have been posted after runOne gave false.
    if (exitCode_) return End::Exit;
    if (!hasWorkLocked()) return End::Idle;
    auto until = deadline.value_or(Clock::time_point::max());
    if (!timers_.empty()) until = std::min(until, timers_.begin()->first);
    // A due timer wakes the wait through wait_until's time limit, not through the predicate.
    const auto ready = [this] { return exitCode_ || !queue_.empty(); };
    if (until == Clock::time_point::max()) wake_.wait(lock, ready);
    else wake_.wait_until(lock, until, ready);
  }
}

}  // namespace qvhost
