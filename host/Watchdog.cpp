#include "host/Watchdog.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace qvhost {

Watchdog::Watchdog(Clock::time_point deadline, double seconds)
    : deadline_(deadline), seconds_(seconds), thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
  standDown();
  thread_.join();
}

bool Watchdog::standDown() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Fired) return false;
    state_ = State::StoodDown;
  }
  wake_.notify_all();
  return true;
}

void Watchdog::reportTimeout(double seconds) {
  char line[128];
  const int n = std::snprintf(line, sizeof line, "qvhost: the page did not finish within %g seconds\n", seconds);
  // Written at once, without the stream's lock: the main thread may hold it.
  if (n > 0 && write(STDERR_FILENO, line, static_cast<std::size_t>(n)) < 0) return;
}

void Watchdog::watch() {
  std::unique_lock lock(mutex_);
  const auto stoodDown = [this] { return state_ != State::Watching; };
  if (wake_.wait_until(lock, deadline_ + kGrace, stoodDown)) return;
  state_ = State::Fired;
  lock.unlock();
  reportTimeout(seconds_);
  // Nothing of the page can be trusted to end in order now: the process
  // ends where it stands.
  _exit(2);
}

}  // namespace qvhost
