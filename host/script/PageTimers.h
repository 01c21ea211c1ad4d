#pragma once
// The page's timers and microtasks, as a browser gives them: setTimeout,
// setInterval, clearTimeout and clearInterval (one set of ids for both
// kinds), and queueMicrotask.  A timer runs as a task of the main loop, and
// the promise jobs it queues run as soon as it returns.  An exception a
// timer or microtask lets escape is the page's uncaught error.
//
// A pending timer keeps the page running (the loop is not idle), but it is
// no page object the plug-in holds.

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "host/script/Protected.h"

namespace qvhost {

class ScriptEngine;

class PageTimers {
 public:
  explicit PageTimers(ScriptEngine& engine) : engine_(engine) {}
  PageTimers(const PageTimers&) = delete;
  PageTimers& operator=(const PageTimers&) = delete;

  // Puts the five functions on the global object; `microtask` schedules a
  // function as a promise job and reports what it throws.
  void install(JSObjectRef global, JSObjectRef microtask);

  // A callback is a function, or text to evaluate as a browser does.
  std::uint64_t add(JSValueRef callback, std::vector<Protected> args, std::chrono::milliseconds delay, bool repeat);
  void clear(std::uint64_t id);
  void queueMicrotask(JSObjectRef callback);

  // The page goes: no timer runs any more.
  void stop();

 private:
  struct Timer {
    Protected callback;
    std::vector<Protected> args;
    bool repeat = false;
    std::uint64_t loopId = 0;
  };

  void fire(std::uint64_t id);

  ScriptEngine& engine_;
  std::map<std::uint64_t, Timer> timers_;
  std::uint64_t nextId_ = 1;
  Protected microtask_;
};

}  // namespace qvhost
