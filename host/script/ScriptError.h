#pragma once
// Functions the host gives the page, written as plain C++: a body takes a
// NativeCall (its context, `this` and arguments, with checked readers) and
// throws ScriptError, or any standard exception, for the page to catch.
// native<Body> is the engine's callback around it; an exception the page
// threw while the body ran (a getter, a conversion) passes through as it is.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "host/script/Protected.h"

namespace qvhost {

enum class ErrorKind { Error, TypeError, RangeError };

struct ScriptError {
  ErrorKind kind = ErrorKind::Error;
  std::string message;
  // A value the page threw, handed on unchanged when set.
  Protected thrown;
};

[[noreturn]] inline void raise(ErrorKind kind, std::string message) { throw ScriptError{kind, std::move(message), {}}; }
// Throws the page's exception when the engine set one.
void rethrowIfSet(JSContextRef ctx, JSValueRef exception);

// A new error object of the kind, as the page's own constructors make it:
// the page sees the line that called into the host.
JSValueRef makeError(JSContextRef ctx, ErrorKind kind, const std::string& message);

// An exception as the user reads it: "file:line: Name: message", or its
// text when the page threw something other than an error.
std::string describeException(JSContextRef ctx, JSValueRef exception);

class NativeCall {
 public:
  NativeCall(JSContextRef ctx, JSObjectRef function, JSObjectRef self, std::span<const JSValueRef> args)
      : ctx_(ctx), function_(function), self_(self), args_(args) {}

  JSContextRef ctx() const { return ctx_; }
  // The function called, and the page's `this`.
  JSObjectRef function() const { return function_; }
  JSObjectRef self() const { return self_; }
  std::size_t count() const { return args_.size(); }
  // Undefined past the last argument, as the page reads a missing one.
  JSValueRef arg(std::size_t i) const { return i < args_.size() ? args_[i] : JSValueMakeUndefined(ctx_); }
  std::span<const JSValueRef> args() const { return args_; }

  bool isString(std::size_t i) const { return JSValueIsString(ctx_, arg(i)); }
  bool isNumber(std::size_t i) const { return JSValueIsNumber(ctx_, arg(i)); }
  bool isObject(std::size_t i) const { return JSValueIsObject(ctx_, arg(i)); }
  bool isArray(std::size_t i) const { return JSValueIsArray(ctx_, arg(i)); }

  // Required arguments of one kind: a TypeError names the argument otherwise.
  std::string text(std::size_t i) const;
  double number(std::size_t i) const;
  // A number taken as a 32-bit integer (fractions dropped).
  std::int32_t integer(std::size_t i) const;
  std::uint32_t unsignedInteger(std::size_t i) const;
  bool truth(std::size_t i) const { return JSValueToBoolean(ctx_, arg(i)); }

  JSValueRef undefined() const { return JSValueMakeUndefined(ctx_); }

 private:
  JSContextRef ctx_;
  JSObjectRef function_;
  JSObjectRef self_;
  std::span<const JSValueRef> args_;
};

// Members of an object the page passed (an options object): a number
// taken as NativeCall::integer takes it, or text; `fallback` when the
// member is missing, a TypeError naming it when it is of another kind.
std::int32_t integerMember(JSContextRef ctx, JSObjectRef object, const char* name, std::int32_t fallback);
std::string textMember(JSContextRef ctx, JSObjectRef object, const char* name, std::string fallback);

// Each element of a page array, in order; what a getter throws passes on.
void forEachElement(JSContextRef ctx, JSObjectRef list, const std::function<void(JSValueRef)>& visit);

using NativeBody = JSValueRef (*)(NativeCall&);

// Turns what a body threw into the page's exception.
void setException(JSContextRef ctx, JSValueRef* exception, std::exception_ptr error);

// The run's end as the page's functions see it.  Once the page has called
// host.exit (or an error it let escape has ended the run), page code may
// still be running: a catch, a finally, a promise handler.  None of it may
// reach the world any more, so every function the host gives the page
// throws the exit again instead of running.  The engine installs the test.
using EndingStatus = std::optional<int> (*)();
void setEndingStatus(EndingStatus status);
// Throws the exit when the run is ending.
void refuseWhenEnding();
[[noreturn]] void raiseExit(int status);

// Gated: refused once the run is ending (see above); the host's own
// reporting functions are not.
template <NativeBody Body, bool Gated = true>
JSValueRef native(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t count, const JSValueRef args[],
                  JSValueRef* exception) {
  try {
    if constexpr (Gated) refuseWhenEnding();
    NativeCall call(ctx, function, self, std::span<const JSValueRef>(args, count));
    return Body(call);
  } catch (...) {
    setException(ctx, exception, std::current_exception());
    return nullptr;
  }
}

}  // namespace qvhost
