/*
 * Carries failures between host C++ and page script: raise throws a ScriptError, the catch in
 * native passes it to setException, and that function rethrows it to sort it by type. A
 * page-thrown value goes back unchanged; anything else becomes a fresh error from makeError.
 * NativeCall's checked readers and the member readers raise TypeErrors that name the bad argument
 * or member. One function pointer, installed through setEndingStatus, decides whether
 * refuseWhenEnding throws the exit; until it is set nothing is refused.
 */
#include "host/script/ScriptError.h"

#include <cmath>

#include "host/script/JsObject.h"
#include "host/script/JsText.h"

namespace qvhost {

namespace {

// Name of the global constructor makeError looks up; ErrorKind::Error falls through to "Error".
const char* constructorName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::TypeError:
      return "TypeError";
    case ErrorKind::RangeError:
      return "RangeError";
    case ErrorKind::Error:
      break;
  }
  return "Error";
}

[[noreturn]] void wrongKind(std::size_t i, const char* what) {
  // Arguments are counted from 1 in the message, so index 0 reads "argument 1 must be text".
  raise(ErrorKind::TypeError, "argument " + std::to_string(i + 1) + " must be " + what);
}

// Saturating, not wrapping: NaN and infinities give 0, values at or past the limits clamp, and the
// cast truncates toward zero, e.g. 3.9 gives 3, -3.9 gives -3 and 5e9 gives INT32_MAX.
std::int32_t toInt32(double d) {
  if (!std::isfinite(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(d);
}

// The member's value; null when it is missing.
JSValueRef presentMember(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSValueRef value = getMember(ctx, object, name);
  // A null from getMember and an undefined member both count as missing, so callers test one case.
  return value && !JSValueIsUndefined(ctx, value) ? value : nullptr;
}

}  // namespace

namespace {
// Null until the engine installs its test.
EndingStatus g_endingStatus = nullptr;
}  // namespace

void setEndingStatus(EndingStatus status) { g_endingStatus = status; }

void refuseWhenEnding() {
  if (!g_endingStatus) return;
  // Only a present status ends the call; nullopt means the run goes on.
  if (const std::optional<int> status = g_endingStatus()) raiseExit(*status);
}

void raiseExit(int status) { raise(ErrorKind::Error, "host.exit(" + std::to_string(status) + "): the page has ended"); }

void rethrowIfSet(JSContextRef ctx, JSValueRef exception) {
  // setException hands thrown back as it is, so the kind and empty message here are never read.
  if (exception) throw ScriptError{ErrorKind::Error, {}, Protected(ctx, exception)};
}

JSValueRef makeError(JSContextRef ctx, ErrorKind kind, const std::string& message) {
  JSValueRef text = makeString(ctx, message);
  JSValueRef exception = nullptr;
  // The page's current global constructor is looked up by name. If it is absent, is not an object
  // or throws, the engine's plain error is made instead and the kind is lost.
  JSValueRef constructor = getMember(ctx, JSContextGetGlobalObject(ctx), constructorName(kind));
  if (constructor && JSValueIsObject(ctx, constructor)) {
    JSObjectRef made = JSObjectCallAsConstructor(ctx, JSValueToObject(ctx, constructor, nullptr), 1, &text, &exception);
    if (made && !exception) return made;
  }
  return JSObjectMakeError(ctx, 1, &text, nullptr);
}

std::string describeException(JSContextRef ctx, JSValueRef exception) {
  const std::string text = displayText(ctx, exception);
  // A thrown non-object, such as a string or number, is reported as its text alone.
  if (!JSValueIsObject(ctx, exception)) return text;
  JSObjectRef error = JSValueToObject(ctx, exception, nullptr);
  JSValueRef file = getMember(ctx, error, "sourceURL");
  JSValueRef line = getMember(ctx, error, "line");
  // Without a string sourceURL and a numeric line, the location is left off.
  if (!file || !JSValueIsString(ctx, file) || !line || !JSValueIsNumber(ctx, line)) return text;
  const double number = JSValueToNumber(ctx, line, nullptr);
  if (!std::isfinite(number)) return text;
  return stringText(ctx, file) + ":" + std::to_string(static_cast<long long>(number)) + ": " + text;
}

std::string NativeCall::text(std::size_t i) const {
  if (!isString(i)) wrongKind(i, "text");
  return stringText(ctx_, arg(i));
}

double NativeCall::number(std::size_t i) const {
  if (!isNumber(i)) wrongKind(i, "a number");
  return JSValueToNumber(ctx_, arg(i), nullptr);
}

std::int32_t NativeCall::integer(std::size_t i) const { return toInt32(number(i)); }

std::uint32_t NativeCall::unsignedInteger(std::size_t i) const {
  const double d = number(i);
  // NaN, infinities, zero and negatives give 0, and 2^32-1 and above clamp, e.g. -5 gives 0 and
  // 7.8 gives 7.
  if (!std::isfinite(d) || d <= 0) return 0;
  if (d >= 4294967295.0) return UINT32_MAX;
  return static_cast<std::uint32_t>(d);
}

void setException(JSContextRef ctx, JSValueRef* exception, std::exception_ptr error) {
  try {
    // Rethrowing the captured exception is what lets the catch clauses below sort it by type.
    std::rethrow_exception(error);
  } catch (const ScriptError& e) {
    *exception = e.thrown ? e.thrown.get() : makeError(ctx, e.kind, e.message);
  } catch (const std::exception& e) {
    *exception = makeError(ctx, ErrorKind::Error, e.what());
  } catch (...) {
    *exception = makeError(ctx, ErrorKind::Error, "the host failed");
  }
}

std::int32_t integerMember(JSContextRef ctx, JSObjectRef object, const char* name, std::int32_t fallback) {
  JSValueRef value = presentMember(ctx, object, name);
  if (!value) return fallback;
  // A present member of the wrong kind raises instead of falling back, so {width: "10"} is an
  // error.
  if (!JSValueIsNumber(ctx, value)) raise(ErrorKind::TypeError, std::string("the member ") + name + " must be a number");
  return toInt32(JSValueToNumber(ctx, value, nullptr));
}

std::string textMember(JSContextRef ctx, JSObjectRef object, const char* name, std::string fallback) {
  JSValueRef value = presentMember(ctx, object, name);
  if (!value) return fallback;
  if (!JSValueIsString(ctx, value)) raise(ErrorKind::TypeError, std::string("the member ") + name + " must be text");
  return stringText(ctx, value);
}

void forEachElement(JSContextRef ctx, JSObjectRef list, const std::function<void(JSValueRef)>& visit) {
  // A length that converts to NaN visits nothing, because k < NaN is false.
  const double length = JSValueToNumber(ctx, getMember(ctx, list, "length"), nullptr);
  for (unsigned k = 0; k < length; ++k) {
    JSValueRef exception = nullptr;
    JSValueRef item = JSObjectGetPropertyAtIndex(ctx, list, k, &exception);
    // Reading an element may run a getter; its exception stops the loop before visit runs.
    rethrowIfSet(ctx, exception);
    visit(item);
  }
}

}  // namespace qvhost
