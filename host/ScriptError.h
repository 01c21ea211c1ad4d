#pragma once
// Errors raised to page script from C++ code.  Duktape throws by longjmp,
// which would skip the destructors of the C++ objects still alive in the
// frames it jumps over.  So C++ code throws ScriptError (or any standard
// exception), and guarded<> turns it into a page exception only once every
// C++ frame of the call has unwound.

#include <exception>
#include <string>
#include <utility>

#include <duktape.h>

namespace qvhost {

struct ScriptError {
  duk_errcode_t code;
  std::string message;
};

[[noreturn]] inline void raise(duk_errcode_t code, std::string message) {
  throw ScriptError{code, std::move(message)};
}

template <duk_ret_t (*Body)(duk_context*)>
duk_ret_t guarded(duk_context* ctx) {
  bool failed = false;
  duk_ret_t result = 0;
  try {
    result = Body(ctx);
  } catch (const ScriptError& e) {
    duk_push_error_object(ctx, e.code, "%s", e.message.c_str());
    failed = true;
  } catch (const std::exception& e) {
    duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", e.what());
    failed = true;
  }
  // Nothing of C++ is alive past this point: the jump is safe.
  if (failed) return duk_throw(ctx);
  return result;
}

}  // namespace qvhost
