#include "mail/SaveNames.h"

#include <algorithm>

#include "platform/fb/JSAPI.h"
#include "platform/base/utf.h"

namespace {

// The longest file name the file system takes, in bytes of its UTF-8 form.
constexpr std::size_t kMaxNameBytes = 255;
// An extension longer than this is no extension worth keeping whole.
constexpr std::size_t kMaxExtensionBytes = 32;

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `bytes` bytes of UTF-8 text, cut back to a character boundary.
std::string_view headOf(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  while (bytes > 0 && isContinuation(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

// A name the file system takes: too long a name keeps its extension and
// loses the end of its stem, at a character boundary.
std::string shortened(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes;
  const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
  const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
  return std::string(headOf(stem, kMaxNameBytes - extension.size())) + std::string(extension);
}

bool isDotName(std::string_view name) { return name.empty() || name == "." || name == ".."; }

}  // namespace

std::u16string reduceSaveName(std::string_view name) {
  if (std::any_of(name.begin(), name.end(), isControl)) return u"";
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (isDotName(name)) return u"";
  // The whole name is read before it is cut: a cut must not hide bytes
  // that are not UTF-8, nor leave only a "." behind them (a stem of stray
  // continuation bytes cuts back to nothing).
  try {
    base::utf8ToWide(name);
    const std::string kept = shortened(name);
    return isDotName(kept) ? u"" : base::utf8ToWide(kept);
  } catch (const base::utf_error& e) {
    throw FB::script_error(e.what());
  }
}
