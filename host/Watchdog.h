#pragma once
// The time limit of a run (--timeout), held whatever the page is doing.
// The main loop ends a page that waits when the limit passes.  A page busy
// in its own code, or in a long plug-in call, never returns to the loop: a
// thread of its own then says so on stderr and ends the process with exit
// status 2, a short grace after the limit.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qvhost {

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  Watchdog(Clock::time_point deadline, double seconds);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The main thread is back from the page (done, or at the limit itself):
  // the watchdog stands down.  False when it has already fired and is
  // ending the process.
  bool standDown();

  // The message both the loop and the watchdog give at the limit.
  static void reportTimeout(double seconds);

  // How long the main thread has to come back to the loop at the limit.
  static constexpr std::chrono::milliseconds kGrace{250};

 private:
  void watch();

  const Clock::time_point deadline_;
  const double seconds_;
  std::mutex mutex_;
  std::condition_variable wake_;
  enum class State { Watching, StoodDown, Fired } state_ = State::Watching;
  std::thread thread_;
};

}  // namespace qvhost
