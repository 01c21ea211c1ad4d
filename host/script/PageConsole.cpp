/*
 * Gives the page a console object whose log, info and debug write to standard output and whose
 * warn and error write to standard error, and puts it on the global object as a non-enumerable
 * member. Each call joins its arguments' display text with single blanks into one line.
 */
#include "host/script/PageConsole.h"

#include <cstdio>
#include <string>

#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptError.h"

namespace qvhost {

namespace {

void writeLine(const NativeCall& call, std::FILE* out) {
  std::string line;
  for (std::size_t i = 0; i < call.count(); ++i) {
    if (i) line += ' ';
    line += displayText(call.ctx(), call.arg(i));
  }
  line += '\n';
  // The whole line goes out in one write and is flushed at once, so lines from the two streams
  // keep their order when both go to the same place.
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

JSValueRef toStdout(NativeCall& call) {
  writeLine(call, stdout);
  return call.undefined();
}

JSValueRef toStderr(NativeCall& call) {
  writeLine(call, stderr);
  return call.undefined();
}

}  // namespace

void installConsole(JSContextRef ctx, JSObjectRef global) {
  JSObjectRef console = JSObjectMake(ctx, nullptr, nullptr);
  putFunction(ctx, console, "log", native<toStdout>);
  putFunction(ctx, console, "info", native<toStdout>);
  putFunction(ctx, console, "debug", native<toStdout>);
  putFunction(ctx, console, "warn", native<toStderr>);
  putFunction(ctx, console, "error", native<toStderr>);
  putMember(ctx, global, "console", console, kJSPropertyAttributeDontEnum);
}

}  // namespace qvhost
