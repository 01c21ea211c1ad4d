/*
 * Gives the page setTimeout, setInterval, their two clear functions and queueMicrotask. The
 * natives reach the current engine's PageTimers, which stores each timer's callback and extra
 * arguments, protected, in a map under a page-visible id and schedules it on the engine's loop.
 * When the loop calls back, fire looks the id up again, so a cleared timer simply does nothing.
 * Text callbacks are run as code. Microtasks are handed to a page function given at install. stop
 * cancels every loop timer and drops the stored ones.
 */
#include "host/script/PageTimers.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptEngine.h"
#include "host/script/ScriptError.h"

namespace qvhost {

namespace {

// The natives receive no PageTimers of their own, so they use the engine that is running now.
PageTimers& timers() { return ScriptEngine::current().timers(); }

// A delay as browsers read it: anything not a positive number is 0.
std::chrono::milliseconds delayOf(const NativeCall& call) {
  JSValueRef value = call.arg(1);
  const double ms = JSValueIsUndefined(call.ctx(), value) ? 0 : JSValueToNumber(call.ctx(), value, nullptr);
  // "10.7" gives 10 ms, after truncation by the cast below; -5, NaN and Infinity give 0; 1e12 is
  // capped at 2147483647.
  if (!std::isfinite(ms) || ms <= 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, 2147483647.0)));
}

JSValueRef addTimer(NativeCall& call, bool repeat) {
  JSContextRef ctx = call.ctx();
  JSValueRef callback = call.arg(0);
  if (!isFunction(ctx, callback)) {
    // Text is code to evaluate when the timer runs.
    JSValueRef exception = nullptr;
    // A non-function callback is kept as its string, and fire evaluates it.
    callback = JSValueMakeString(ctx, JsString::adopt(JSValueToStringCopy(ctx, callback, &exception)).get());
    rethrowIfSet(ctx, exception);
  }
  std::vector<Protected> args;
  // Arguments from the third on are protected, so they survive until the timer fires.
  for (std::size_t i = 2; i < call.count(); ++i) args.emplace_back(ctx, call.arg(i));
  const std::uint64_t id = timers().add(callback, std::move(args), delayOf(call), repeat);
  return JSValueMakeNumber(ctx, static_cast<double>(id));
}

JSValueRef setTimeoutFn(NativeCall& call) { return addTimer(call, false); }
JSValueRef setIntervalFn(NativeCall& call) { return addTimer(call, true); }

JSValueRef clearTimerFn(NativeCall& call) {
  // Ids that are not numbers, below 1 or fractional are ignored without error, for example 0 or
  // 2.5.
  if (!call.isNumber(0)) return call.undefined();
  const double id = call.number(0);
  // One function serves both clear names because timeouts and intervals share one id counter and
  // one map.
  if (id >= 1 && std::trunc(id) == id) timers().clear(static_cast<std::uint64_t>(id));
  return call.undefined();
}

JSValueRef queueMicrotaskFn(NativeCall& call) {
  JSContextRef ctx = call.ctx();
  JSValueRef callback = call.arg(0);
  if (!isFunction(ctx, callback))
    raise(ErrorKind::TypeError, "queueMicrotask needs a function");
  timers().queueMicrotask(JSValueToObject(ctx, callback, nullptr));
  return call.undefined();
}

}  // namespace

void PageTimers::install(JSObjectRef global, JSObjectRef microtask) {
  JSContextRef ctx = engine_.context();
  // The helper stays protected until stop.
  microtask_ = Protected(ctx, microtask);
  putFunction(ctx, global, "setTimeout", native<setTimeoutFn>, kJSPropertyAttributeDontEnum);
  putFunction(ctx, global, "setInterval", native<setIntervalFn>, kJSPropertyAttributeDontEnum);
  putFunction(ctx, global, "clearTimeout", native<clearTimerFn>, kJSPropertyAttributeDontEnum);
  putFunction(ctx, global, "clearInterval", native<clearTimerFn>, kJSPropertyAttributeDontEnum);
  putFunction(ctx, global, "queueMicrotask", native<queueMicrotaskFn>, kJSPropertyAttributeDontEnum);
}

std::uint64_t PageTimers::add(JSValueRef callback, std::vector<Protected> args, std::chrono::milliseconds delay,
                              bool repeat) {
  // Ids are never reused within one PageTimers, so a stale id cannot clear a newer timer.
  const std::uint64_t id = nextId_++;
  Timer timer{Protected(engine_.context(), callback), std::move(args), repeat, 0};
  // The loop callback holds only the id, not the Timer, so a timer removed from the map before its
  // time finds nothing in fire.
  timer.loopId = engine_.loop().addTimer(delay, [this, id] { fire(id); }, repeat);
  timers_.emplace(id, std::move(timer));
  return id;
}

void PageTimers::clear(std::uint64_t id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  engine_.loop().cancelTimer(it->second.loopId);
  timers_.erase(it);
}

void PageTimers::fire(std::uint64_t id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Held here: the callback may clear its own timer.
  const Protected callback = it->second.callback;
  const std::vector<Protected> held = it->second.args;
  // A one-shot timer leaves the map before its callback runs, so clearTimeout from inside it is a
  // no-op; repeating timers stay until cleared.
  if (!it->second.repeat) timers_.erase(it);
  JSContextRef ctx = engine_.context();
  std::optional<std::string> error;
  if (JSValueIsString(ctx, callback.get())) {
    error = engine_.run(stringText(ctx, callback.get()), "setTimeout");
  } else {
    std::vector<JSValueRef> args;
    for (const Protected& arg : held) args.push_back(arg.get());
    error = engine_.call(callback.object(), nullptr, args);
  }
  // Page errors are reported as uncaught rather than passed back to the loop.
  if (error) engine_.reportUncaught(*error);
}

void PageTimers::queueMicrotask(JSObjectRef callback) {
  JSValueRef arg = callback;
  // The page-side helper receives the callback as its one argument; an error it throws is reported
  // as uncaught.
  if (const auto error = engine_.call(microtask_.object(), nullptr, std::span<const JSValueRef>(&arg, 1)))
    engine_.reportUncaught(*error);
}

void PageTimers::stop() {
  // Cancelling at the loop first means no scheduled callback is left pointing at timers this
  // object no longer keeps.
  for (const auto& [id, timer] : timers_) engine_.loop().cancelTimer(timer.loopId);
  timers_.clear();
  microtask_.reset();
}

}  // namespace qvhost
