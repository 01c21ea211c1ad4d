#pragma once
// The page host's main thread: queued calls (from any thread), timers and
// the count of outstanding work (network requests), run until the page asks
// to exit, nothing is left to do, or a time limit passes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace qvhost {

class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Safe from any thread.
  void post(std::function<void()> call);

  // A timer runs call once the delay has passed; a repeating one again each
  // time the delay passes after its last run, until cancelled (also from
  // inside its own call).
  std::uint64_t addTimer(std::chrono::milliseconds delay, std::function<void()> call, bool repeat = false);
  void cancelTimer(std::uint64_t id);

  // Outstanding work that will post later (a request on the wire, a page
  // object the plug-in holds and may call) keeps the loop alive while
  // nothing else is queued.
  void holdWork();
  void releaseWork();

  // Runs after every task (a queued call or a timer), on the main thread.
  void setAfterTask(std::function<void()> afterTask) { afterTask_ = std::move(afterTask); }

  void requestExit(int code);
  std::optional<int> exitCode() const;

  enum class End { Exit, Idle, Timeout };
  // Runs until one of the three ends; a deadline of nullopt waits forever.
  End run(std::optional<Clock::time_point> deadline);

 private:
  struct Timer {
    std::uint64_t id;
    std::function<void()> call;
    std::optional<std::chrono::milliseconds> every;
  };
  using Timers = std::multimap<Clock::time_point, Timer>;

  bool runOne();
  bool runTimer(Timers::node_type node);
  bool hasWorkLocked() const { return !queue_.empty() || !timers_.empty() || held_ > 0; }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  // Due time and sequence keep timers of equal delay in the order made.
  Timers timers_;
  std::uint64_t nextTimer_ = 1;
  // The repeating timer whose call runs now, and whether it was cancelled
  // meanwhile.
  std::uint64_t running_ = 0;
  bool runningCancelled_ = false;
  int held_ = 0;
  std::optional<int> exitCode_;
  std::function<void()> afterTask_;
};

}  // namespace qvhost
