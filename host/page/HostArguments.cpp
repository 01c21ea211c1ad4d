/*
 * Reads a page call's arguments as UTF-16: one text, or each element of a page array as a path.
 */
#include "host/page/HostArguments.h"

#include "host/script/JsText.h"
#include "host/script/ScriptError.h"
#include "platform/base/utf.h"

namespace qvhost {

std::u16string wideArgument(const NativeCall& call, std::size_t i) { return base::utf8ToWide(call.text(i)); }

std::vector<std::u16string> pathList(const NativeCall& call, std::size_t i) {
  std::vector<std::u16string> paths;
  // Anything but an array is read as one text path.
  if (!call.isArray(i)) {
    paths.push_back(wideArgument(call, i));
    return paths;
  }
  JSContextRef ctx = call.ctx();
  forEachElement(ctx, JSValueToObject(ctx, call.arg(i), nullptr), [&](JSValueRef item) {
    // The TypeError ends the walk, and the paths gathered so far go with it.
    if (!JSValueIsString(ctx, item)) raise(ErrorKind::TypeError, "a list of paths holds text only");
    paths.push_back(base::utf8ToWide(stringText(ctx, item)));
  });
  return paths;
}

}  // namespace qvhost
