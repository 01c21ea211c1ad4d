#include "host/page/HostObject.h"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "host/browser/Browser.h"
#include "host/page/HostFiles.h"
#include "host/page/HostScreen.h"
#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptEngine.h"
#include "host/script/ScriptError.h"
#include "platform/base/utf.h"
#include "platform/gui/Input.h"
#include "platform/media/CaptureDrivers.h"
#include "platform/media/WaveInDevices.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Registry.h"
#include "platform/win/ScriptedUser.h"

namespace qvhost {

namespace {

// The script ends here: the engine takes what unwinds it for the exit.  A
// page that catches it can do nothing more (every host and plug-in function
// refuses from now on), and the run ends with this status.
JSValueRef hostExit(NativeCall& call) {
  const int code = call.isNumber(0) ? call.integer(0) : 0;
  ScriptEngine::current().loop().requestExit(code);
  raiseExit(code);
}

std::u16string wideArgument(const NativeCall& call, std::size_t i) { return FB::utf8ToWide(call.text(i)); }

// A page array of paths, or one path.
std::vector<std::u16string> pathList(const NativeCall& call, std::size_t i) {
  std::vector<std::u16string> paths;
  if (!call.isArray(i)) {
    paths.push_back(wideArgument(call, i));
    return paths;
  }
  JSContextRef ctx = call.ctx();
  forEachElement(ctx, JSValueToObject(ctx, call.arg(i), nullptr), [&](JSValueRef item) {
    if (!JSValueIsString(ctx, item)) raise(ErrorKind::TypeError, "a list of paths holds text only");
    paths.push_back(FB::utf8ToWide(stringText(ctx, item)));
  });
  return paths;
}

// host.registry.set("HKEY_CURRENT_USER\\Software\\X", "Name", value): a
// number stores a DWORD, anything else its text.
JSValueRef registrySet(NativeCall& call) {
  const std::string key = call.text(0);
  const std::string name = call.text(1);
  struct Root {
    std::string_view name;
    win::HKEY key;
  };
  static constexpr Root roots[] = {{"HKEY_CLASSES_ROOT", win::HKEY_CLASSES_ROOT},
                                   {"HKEY_CURRENT_USER", win::HKEY_CURRENT_USER},
                                   {"HKEY_LOCAL_MACHINE", win::HKEY_LOCAL_MACHINE},
                                   {"HKCR", win::HKEY_CLASSES_ROOT},
                                   {"HKCU", win::HKEY_CURRENT_USER},
                                   {"HKLM", win::HKEY_LOCAL_MACHINE}};
  for (const Root& root : roots) {
    if (!key.starts_with(std::string(root.name) + "\\")) continue;
    const std::u16string path = FB::utf8ToWide(key.substr(root.name.size() + 1));
    const std::u16string valueName = FB::utf8ToWide(name);
    const bool ok = call.isNumber(2)
                        ? win::Registry::setDword(root.key, path, valueName, call.unsignedInteger(2))
                        : win::Registry::setString(root.key, path, valueName, wideArgument(call, 2));
    if (!ok) raise(ErrorKind::Error, "cannot set the registry value");
    return call.undefined();
  }
  raise(ErrorKind::RangeError,
        "the key must start with HKEY_CLASSES_ROOT\\, HKEY_CURRENT_USER\\ or HKEY_LOCAL_MACHINE\\");
}

// The scripted user's next answers, used in order by the dialogs to come.
// Several files chosen at once must share one folder, as in the dialog.
JSValueRef userOpenFiles(NativeCall& call) {
  const std::vector<std::u16string> paths = pathList(call, 0);
  if (paths.empty()) raise(ErrorKind::RangeError, "openFiles needs at least one path");
  if (paths.size() == 1) {
    win::ScriptedUser::chooseFiles(win::ScriptedUser::singleFile(paths[0]));
    return call.undefined();
  }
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
  win::ScriptedUser::press(call.truth(0) ? win::IDYES : win::IDNO);
  return call.undefined();
}

// host.user.compression(codec, quality): the video codec the user picks in
// the compression-options dialog ("MJPG", "DIB ") and its quality (0 to
// 10000).
JSValueRef userCompression(NativeCall& call) {
  const std::u16string codec = wideArgument(call, 0);
  const std::int32_t quality = call.integer(1);
  if (codec.size() != 4) raise(ErrorKind::RangeError, "a codec is named by four characters");
  if (quality < 0 || quality > 10000) raise(ErrorKind::RangeError, "quality runs from 0 to 10000");
  win::ScriptedUser::chooseCompression(codec, static_cast<win::DWORD>(quality));
  return call.undefined();
}

// host.video.cameras(names): the video capture drivers installed, each
// painting the synthetic test pattern; [] for none.
JSValueRef videoCameras(NativeCall& call) {
  std::vector<media::CaptureDriver> drivers;
  for (std::u16string& name : pathList(call, 0)) drivers.push_back(media::CaptureDrivers::synthetic(std::move(name)));
  if (drivers.size() > media::CaptureDrivers::kMaxDrivers) raise(ErrorKind::RangeError, "at most ten cameras");
  media::CaptureDrivers::install(std::move(drivers));
  return call.undefined();
}

// host.sound.microphones(names): the waveform input devices by name; []
// for none.  host.sound.tone(hertz): what every device hears from then on;
// 0 is silence.
JSValueRef soundMicrophones(NativeCall& call) {
  media::WaveInDevices::setDevices(pathList(call, 0));
  return call.undefined();
}

JSValueRef soundTone(NativeCall& call) {
  const double hertz = call.number(0);
  if (!(hertz >= 0 && hertz <= 20000)) raise(ErrorKind::RangeError, "a tone runs from 0 to 20000 Hz");
  media::WaveInDevices::setTone(hertz);
  return call.undefined();
}

// The block is the text's UTF-8 bytes and a NUL, as a program copying
// HTML leaves it.
JSValueRef clipboardSetHtml(NativeCall& call) {
  const std::string text = call.text(0);
  std::vector<win::BYTE> bytes(text.begin(), text.end());
  bytes.push_back(0);
  win::Clipboard::setBlock(win::RegisterClipboardFormatW(u"HTML Format"), std::move(bytes));
  return call.undefined();
}

JSValueRef clipboardSetFiles(NativeCall& call) {
  win::Clipboard::setFiles(pathList(call, 0));
  return call.undefined();
}

JSValueRef clipboardClear(NativeCall& call) {
  win::Clipboard::empty();
  return call.undefined();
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

// host.input.*: what the user does with mouse and keyboard while a window
// of a module (the capture overlay, its dialogs) waits for input; queued
// in order and handed out as the module's message loops ask.  Points are
// screen coordinates; clicks and drags glide the mouse there.
template <void (*act)(int, int)>
JSValueRef inputAt(NativeCall& call) {
  act(call.integer(0), call.integer(1));
  return call.undefined();
}

// host.input.press() and release(): the left button held down where the
// mouse is, and let go (a drag the arrows steer in between).
template <void (*act)()>
JSValueRef inputButton(NativeCall& call) {
  act();
  return call.undefined();
}

JSValueRef inputDrag(NativeCall& call) {
  win::ScriptedInput::drag(win::POINT{call.integer(0), call.integer(1)}, win::POINT{call.integer(2), call.integer(3)});
  return call.undefined();
}

// A key by name (see keyNames), a letter or digit, or its virtual-key
// number.
win::UINT keyCode(const NativeCall& call) {
  if (call.isNumber(0)) return call.unsignedInteger(0);
  const std::string name = call.text(0);
  static constexpr std::pair<std::string_view, win::UINT> keyNames[] = {
      {"Enter", win::VK_RETURN},  {"Esc", win::VK_ESCAPE},     {"Space", win::VK_SPACE},
      {"Tab", win::VK_TAB},       {"Backspace", win::VK_BACK}, {"Delete", win::VK_DELETE},
      {"Left", win::VK_LEFT},     {"Up", win::VK_UP},          {"Right", win::VK_RIGHT},
      {"Down", win::VK_DOWN},     {"Home", win::VK_HOME},      {"End", win::VK_END},
      {"PageUp", win::VK_PRIOR},  {"PageDown", win::VK_NEXT},  {"Shift", win::VK_SHIFT},
      {"Ctrl", win::VK_CONTROL},  {"Plus", win::VK_ADD},       {"Minus", win::VK_SUBTRACT},
      {"F1", win::VK_F1},         {"F4", win::VK_F4}};
  for (const auto& [text, code] : keyNames) {
    if (name == text) return code;
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<win::UINT>(std::toupper(static_cast<unsigned char>(name[0])));
  return 0;
}

// host.input.key(key) presses and releases it; keyDown and keyUp hold it
// (Shift with the arrows) and let it go.
template <void (*act)(win::UINT)>
JSValueRef inputKey(NativeCall& call) {
  const win::UINT key = keyCode(call);
  if (!key || key > 0xFE) raise(ErrorKind::RangeError, "unknown key");
  act(key);
  return call.undefined();
}

// host.input.clickControl(caption, id): when the turn comes, the user
// clicks the control or toolbar button `id` of the window captioned
// `caption`, wherever it is on the screen then.
JSValueRef inputClickControl(NativeCall& call) {
  win::ScriptedInput::clickControl(wideArgument(call, 0), call.integer(1));
  return call.undefined();
}

JSValueRef inputType(NativeCall& call) {
  win::ScriptedInput::type(wideArgument(call, 0));
  return call.undefined();
}

JSValueRef inputWait(NativeCall& call) {
  win::ScriptedInput::wait(static_cast<win::DWORD>(call.unsignedInteger(0)));
  return call.undefined();
}

JSValueRef inputClose(NativeCall& call) {
  win::ScriptedInput::closeActiveWindow();
  return call.undefined();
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
  putMember(ctx, host, "registry", makeObject(ctx, {{"set", native<registrySet>}}));
  putMember(ctx, host, "user",
            makeObject(ctx, {{"openFiles", native<userOpenFiles>},
                             {"saveAs", native<userSaveAs>},
                             {"folder", native<userFolder>},
                             {"cancel", native<userCancel>},
                             {"answer", native<userAnswer>},
                             {"compression", native<userCompression>}}));
  putMember(ctx, host, "input",
            makeObject(ctx, {{"move", native<inputAt<win::ScriptedInput::glideTo>>},
                             {"click", native<inputAt<win::ScriptedInput::click>>},
                             {"rightClick", native<inputAt<win::ScriptedInput::rightClick>>},
                             {"doubleClick", native<inputAt<win::ScriptedInput::doubleClick>>},
                             {"drag", native<inputDrag>},
                             {"press", native<inputButton<win::ScriptedInput::leftDown>>},
                             {"release", native<inputButton<win::ScriptedInput::leftUp>>},
                             {"key", native<inputKey<win::ScriptedInput::key>>},
                             {"keyDown", native<inputKey<win::ScriptedInput::keyDown>>},
                             {"keyUp", native<inputKey<win::ScriptedInput::keyUp>>},
                             {"clickControl", native<inputClickControl>},
                             {"type", native<inputType>},
                             {"wait", native<inputWait>},
                             {"closeWindow", native<inputClose>}}));
  putMember(ctx, host, "video", makeObject(ctx, {{"cameras", native<videoCameras>}}));
  putMember(ctx, host, "sound", makeObject(ctx, {{"microphones", native<soundMicrophones>}, {"tone", native<soundTone>}}));
  putMember(ctx, host, "clipboard",
            makeObject(ctx, {{"setHtml", native<clipboardSetHtml>},
                             {"setFiles", native<clipboardSetFiles>},
                             {"clear", native<clipboardClear>}}));
  engine.setGlobal("host", host);
}

}  // namespace qvhost
