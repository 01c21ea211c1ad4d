/*
 * Keeps one process-wide clock behind a mutex. In real time it counts steady_clock microseconds
 * since the state was first used; in manual time it returns a value that only useManualTime and
 * advance change. Each change notifies the condition variable, so waitUntil rechecks its stop flag
 * and the time whenever the mode switches, manual time moves or wake is called.
 */
#include "platform/media/CaptureClock.h"

#include <condition_variable>
#include <mutex>

namespace media {
namespace {

using Steady = std::chrono::steady_clock;

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  bool manual = false;
  CaptureClock::Micros manualNow{0};
  const Steady::time_point origin = Steady::now();

  CaptureClock::Micros nowLocked() const {
    if (manual) return manualNow;
    return std::chrono::duration_cast<CaptureClock::Micros>(Steady::now() - origin);
  }
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void CaptureClock::useManualTime() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.manual = true;
  s.manualNow = Micros{0};
  s.changed.notify_all();
}

void CaptureClock::useRealTime() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.manual = false;
  s.changed.notify_all();
}

void CaptureClock::advance(Micros step) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  if (s.manual) s.manualNow += step;
  s.changed.notify_all();
}

CaptureClock::Micros CaptureClock::now() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.nowLocked();
}

bool CaptureClock::waitUntil(Micros due, const std::atomic<bool>& stop) {
  auto& s = state();
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (stop.load()) return false;
    if (s.nowLocked() >= due) return true;
    // Manual time has no deadline to sleep to, so the wait is untimed until a notify. Real time
    // sleeps until the due instant, and a notify also ends it early.
    if (s.manual) {
      s.changed.wait(lock);
    } else {
      s.changed.wait_until(lock, s.origin + due);
    }
  }
}

void CaptureClock::wake() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.changed.notify_all();
}

}  // namespace media
