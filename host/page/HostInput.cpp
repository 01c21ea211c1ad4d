#include "host/page/HostInput.h"

#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "host/page/HostArguments.h"
#include "host/script/JsObject.h"
#include "host/script/ScriptError.h"
#include "platform/gui/Input.h"

namespace qvhost {

namespace {

// Points are screen coordinates; clicks and drags glide the mouse there.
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

}  // namespace

JSObjectRef makeInputObject(JSContextRef ctx) {
  return makeObject(ctx, {{"move", native<inputAt<win::ScriptedInput::glideTo>>},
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
                          {"closeWindow", native<inputClose>}});
}

}  // namespace qvhost
