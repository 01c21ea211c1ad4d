#pragma once
// FB::BrowserHost: the plug-in's view of the browser that hosts it: the
// browser's main thread (every page call, callback and stream event runs
// there) and its HTTP stack (the plug-in opens no connection of its own).
//
// Implementations: the NPAPI host, which forwards to a real browser (here
// the page host), and the test host in platform/fb/testing.

#include <functional>
#include <memory>
#include <thread>
#include <atomic>

#include "platform/fb/WeakCallback.h"

namespace FB {

class BrowserStream;
class BrowserStreamRequest;
using BrowserStreamPtr = std::shared_ptr<BrowserStream>;

class BrowserHost : public std::enable_shared_from_this<BrowserHost> {
 public:
  // The thread that makes the host is its main thread.
  BrowserHost();
  virtual ~BrowserHost() = default;

  // Queues a call for the main thread; safe from any thread.  Gives false,
  // and drops the call, once the host has shut down.
  bool scheduleOnMainThread(std::function<void()> call);

  // Queues call(object) on an object held only weakly: when the object has
  // gone by the time the call runs, the call is dropped.
  template <class T, class F>
  bool scheduleOnMainThread(const std::weak_ptr<T>& object, F&& call) {
    return scheduleOnMainThread(std::function<void()>(weakCallback(object, std::forward<F>(call))));
  }
  template <class T, class F>
  bool scheduleOnMainThread(const std::shared_ptr<T>& object, F&& call) {
    return scheduleOnMainThread(std::weak_ptr<T>(object), std::forward<F>(call));
  }

  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Starts a request.  Data blocks and then exactly one completion reach the
  // stream's observers on the main thread, never inside this call.  Gives
  // nothing when the request cannot be started.
  BrowserStreamPtr createStream(const BrowserStreamRequest& request);

  // Lets go of the page objects the browser keeps alive for the plug-in.
  virtual void releaseRetainedObjects() {}

  // After shutdown no queued call runs and none can be queued.
  void shutdown();
  bool isShutDown() const { return shutDown_; }

 protected:
  virtual bool doScheduleOnMainThread(std::function<void()> call) = 0;
  virtual BrowserStreamPtr doCreateStream(const BrowserStreamRequest& request) = 0;
  virtual void onShutdown() {}

 private:
  std::thread::id mainThread_;
  std::atomic<bool> shutDown_{false};
};

using BrowserHostPtr = std::shared_ptr<BrowserHost>;

}  // namespace FB
