#pragma once
// The shared stores other programs fill and the plug-in reads, seeded by
// the page: host.registry.set(key, name, value) (a number stores a DWORD,
// anything else its text; the key starts with a root's name, full or
// short, else a RangeError) and host.clipboard.setHtml, setFiles and
// clear.

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

JSObjectRef makeRegistryObject(JSContextRef ctx);
JSObjectRef makeClipboardObject(JSContextRef ctx);

}  // namespace qvhost
