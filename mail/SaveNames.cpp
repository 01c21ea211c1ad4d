#include "mail/SaveNames.h"

#include <algorithm>

#include "platform/fb/JSAPI.h"
#include "platform/base/utf.h"

namespace {

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::u16string reduceSaveName(std::string_view name) {
  if (std::any_of(name.begin(), name.end(), isControl)) return u"";
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty() || name == "." || name == "..") return u"";
  try {
    return FB::utf8ToWide(name);
  } catch (const FB::utf_error& e) {
    throw FB::script_error(e.what());
  }
}
