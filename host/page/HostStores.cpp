/*
 * Seeds the registry and the clipboard before the plug-in reads them. registrySet finds the root
 * from the key's first part and writes one value, and each clipboard function replaces the
 * clipboard's content through win::Clipboard.
 */
#include "host/page/HostStores.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/page/HostArguments.h"
#include "host/script/JsObject.h"
#include "host/script/ScriptError.h"
#include "platform/base/utf.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Registry.h"

namespace qvhost {

namespace {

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
  // Roots are tried in turn and the backslash is part of the match, so "HKCU\\Software\\X" picks
  // HKCU with path "Software\\X", while a bare "HKCU" or "HKCUX\\Y" matches none and falls through
  // to the RangeError.
  for (const Root& root : roots) {
    if (!key.starts_with(std::string(root.name) + "\\")) continue;
    const std::u16string path = base::utf8ToWide(key.substr(root.name.size() + 1));
    const std::u16string valueName = base::utf8ToWide(name);
    // Only a JavaScript number writes a DWORD; a numeric string such as "5" is stored as text.
    const bool ok = call.isNumber(2)
                        ? win::Registry::setDword(root.key, path, valueName, call.unsignedInteger(2))
                        : win::Registry::setString(root.key, path, valueName, wideArgument(call, 2));
    if (!ok) raise(ErrorKind::Error, "cannot set the registry value");
    return call.undefined();
  }
  raise(ErrorKind::RangeError,
        "the key must start with HKEY_CLASSES_ROOT\\, HKEY_CURRENT_USER\\ or HKEY_LOCAL_MACHINE\\");
}

// The block is the text's UTF-8 bytes and a NUL, as a program copying
// HTML leaves it.
JSValueRef clipboardSetHtml(NativeCall& call) {
  const std::string text = call.text(0);
  // The NUL after the bytes ends the block; the text itself is copied byte for byte, with nothing
  // added in front.
  std::vector<win::BYTE> bytes(text.begin(), text.end());
  bytes.push_back(0);
  // Registering by name gives the same format number each time, the one other programs use for
  // this name.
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

}  // namespace

JSObjectRef makeRegistryObject(JSContextRef ctx) { return makeObject(ctx, {{"set", native<registrySet>}}); }

JSObjectRef makeClipboardObject(JSContextRef ctx) {
  return makeObject(ctx, {{"setHtml", native<clipboardSetHtml>},
                          {"setFiles", native<clipboardSetFiles>},
                          {"clear", native<clipboardClear>}});
}

}  // namespace qvhost
