#include "host/page/HostObject.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "host/browser/Browser.h"
#include "host/page/HostArguments.h"
#include "host/page/HostDevices.h"
#include "host/page/HostFiles.h"
#include "host/page/HostInput.h"
#include "host/page/HostScreen.h"
#include "host/page/HostStores.h"
#include "host/page/HostUser.h"
#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptEngine.h"
#include "host/script/ScriptError.h"

namespace qvhost {

namespace {

// The status a page gives host.exit: a whole number from 0 to 255, what a
// process's status holds; none gives 0.  Any other value is refused rather
// than cut to its low byte, where 256 would end a failed run as a success.
int exitStatus(const NativeCall& call) {
  if (JSValueIsUndefined(call.ctx(), call.arg(0))) return 0;
  const char* const refusal = "host.exit takes a status from 0 to 255";
  if (!call.isNumber(0)) raise(ErrorKind::TypeError, refusal);
  const double code = call.number(0);
  if (!(code >= 0 && code <= 255) || code != std::floor(code)) raise(ErrorKind::RangeError, refusal);
  return static_cast<int>(code);
}

// The script ends here: the engine takes what unwinds it for the exit.  A
// page that catches it can do nothing more (every host and plug-in function
// refuses from now on), and the run ends with this status.
JSValueRef hostExit(NativeCall& call) {
  const int code = exitStatus(call);
  ScriptEngine::current().loop().requestExit(code);
  raiseExit(code);
}

// The point of a drag in the page view's client coordinates: the optional
// {x, y} at `i`, else the view's middle.
win::POINT dragPoint(const NativeCall& call, std::size_t i) {
  win::POINT point{400, 275};
  if (!call.isObject(i)) return point;
  JSObjectRef object = JSValueToObject(call.ctx(), call.arg(i), nullptr);
  point.x = integerMember(call.ctx(), object, "x", point.x);
  point.y = integerMember(call.ctx(), object, "y", point.y);
  return point;
}

// host.dropFiles(paths[, {x, y}]): the user drags files from the file
// manager onto the page and lets go; host.dragFiles the same drag moving
// away again.  Both give whether anything took the drag.  No paths is a
// drag too (a file manager can start one with nothing in it); what takes
// it decides what a drop of no files means.
template <bool drop>
JSValueRef dragFiles(NativeCall& call) {
  const std::vector<std::u16string> paths = pathList(call, 0);
  const win::POINT point = dragPoint(call, 1);
  return JSValueMakeBoolean(call.ctx(), Browser::current().windows().dragFiles(paths, point.x, point.y, drop));
}

JSObjectRef makeArgs(JSContextRef ctx, const std::vector<std::string>& args) {
  JSObjectRef list = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
  for (std::size_t i = 0; i < args.size(); ++i)
    JSObjectSetPropertyAtIndex(ctx, list, static_cast<unsigned>(i), makeString(ctx, std::string_view(args[i])), nullptr);
  return list;
}

}  // namespace

void installHostObject(ScriptEngine& engine, const std::vector<std::string>& args) {
  JSContextRef ctx = engine.context();
  JSObjectRef host = makeObject(ctx, {{"exit", native<hostExit>},
                                      {"dropFiles", native<dragFiles<true>>},
                                      {"dragFiles", native<dragFiles<false>>}});
  putMember(ctx, host, "args", makeArgs(ctx, args));
  putMember(ctx, host, "fs", makeFilesObject(ctx));
  putMember(ctx, host, "screen", makeScreenObject(ctx));
  putMember(ctx, host, "registry", makeRegistryObject(ctx));
  putMember(ctx, host, "user", makeUserObject(ctx));
  putMember(ctx, host, "input", makeInputObject(ctx));
  putMember(ctx, host, "video", makeVideoObject(ctx));
  putMember(ctx, host, "sound", makeSoundObject(ctx));
  putMember(ctx, host, "clipboard", makeClipboardObject(ctx));
  engine.setGlobal("host", host);
}

}  // namespace qvhost
