/*
 * Queues the scripted user's answers through win::ScriptedUser. Each function checks its argument,
 * turns it into one answer and hands it on. A refused argument raises a RangeError before anything
 * is queued.
 */
#include "host/page/HostUser.h"

#include <cstdint>
#include <string>
#include <vector>

#include "host/page/HostArguments.h"
#include "host/script/JsObject.h"
#include "host/script/ScriptError.h"
#include "platform/win/ScriptedUser.h"

namespace qvhost {

namespace {

// The scripted user's next answers, used in order by the dialogs to come.
// Several files chosen at once must share one folder, as in the dialog.
JSValueRef userOpenFiles(NativeCall& call) {
  const std::vector<std::u16string> paths = pathList(call, 0);
  if (paths.empty()) raise(ErrorKind::RangeError, "openFiles needs at least one path");
  // A single file is passed whole, with no folder split, so it needs no slash.
  if (paths.size() == 1) {
    win::ScriptedUser::chooseFiles(win::ScriptedUser::singleFile(paths[0]));
    return call.undefined();
  }
  // Only '/' separates here: "/a/b.png" and "/a/c.png" give folder "/a" and names "b.png" and
  // "c.png"; a path with no slash, the first one included, fails the check below.
  const std::u16string folder = paths[0].substr(0, paths[0].rfind(u'/'));
  std::vector<std::u16string> names;
  for (const std::u16string& path : paths) {
    const auto slash = path.rfind(u'/');
    if (slash == std::u16string::npos || path.substr(0, slash) != folder)
      raise(ErrorKind::RangeError, "files chosen together must be in one folder");
    names.push_back(path.substr(slash + 1));
  }
  win::ScriptedUser::chooseFiles(win::ScriptedUser::multiSelection(folder, names));
  return call.undefined();
}

JSValueRef userSaveAs(NativeCall& call) {
  win::ScriptedUser::choosePath(wideArgument(call, 0));
  return call.undefined();
}

JSValueRef userFolder(NativeCall& call) {
  win::ScriptedUser::chooseFolder(wideArgument(call, 0));
  return call.undefined();
}

// host.user.cancel(kind): "open" (the default), "save", "folder", "box" or
// "compression".
JSValueRef userCancel(NativeCall& call) {
  // Any non-string, a missing argument included, means "open"; a string must match a name exactly,
  // case included.
  const std::string kind = call.isString(0) ? call.text(0) : "open";
  using D = win::ScriptedUser::Dialog;
  const struct {
    const char* name;
    D dialog;
  } kinds[] = {{"open", D::Open}, {"save", D::Save}, {"folder", D::Folder}, {"box", D::MessageBox},
               {"compression", D::Compression}};
  for (const auto& k : kinds) {
    if (kind != k.name) continue;
    win::ScriptedUser::cancel(k.dialog);
    return call.undefined();
  }
  raise(ErrorKind::RangeError, "cancel takes \"open\", \"save\", \"folder\", \"box\" or \"compression\"");
}

JSValueRef userAnswer(NativeCall& call) {
  // Any truthy value answers yes, anything else no.
  win::ScriptedUser::press(call.truth(0) ? win::IDYES : win::IDNO);
  return call.undefined();
}

// host.user.compression(codec, quality): the video codec the user picks in
// the compression-options dialog ("MJPG", "DIB ") and its quality (0 to
// 10000).
JSValueRef userCompression(NativeCall& call) {
  const std::u16string codec = wideArgument(call, 0);
  const std::int32_t quality = call.integer(1);
  // A codec is four UTF-16 units, as in "MJPG". Quality is checked while still signed, so -1 is
  // refused rather than becoming a huge DWORD.
  if (codec.size() != 4) raise(ErrorKind::RangeError, "a codec is named by four characters");
  if (quality < 0 || quality > 10000) raise(ErrorKind::RangeError, "quality runs from 0 to 10000");
  win::ScriptedUser::chooseCompression(codec, static_cast<win::DWORD>(quality));
  return call.undefined();
}

}  // namespace

JSObjectRef makeUserObject(JSContextRef ctx) {
  return makeObject(ctx, {{"openFiles", native<userOpenFiles>},
                          {"saveAs", native<userSaveAs>},
                          {"folder", native<userFolder>},
                          {"cancel", native<userCancel>},
                          {"answer", native<userAnswer>},
                          {"compression", native<userCompression>}});
}

}  // namespace qvhost
