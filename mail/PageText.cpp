/*
 * Carries bytes to the page and back without loss. fromBytes hands valid UTF-8 over as a narrow
 * string; otherwise it builds UTF-16 in which each UTF-8 character becomes its code units and each
 * stray byte becomes U+DC00 plus the byte. toBytes reverses this: surrogate pairs and plain units
 * become UTF-8, and each escape unit becomes its byte. The escape constants are shared by both
 * directions, so they must stay in step.
 */
#include "mail/PageText.h"

#include "mail/mime/CharsetReader.h"
#include "mail/mime/MimeCharset.h"
#include "platform/fb/JSAPI.h"

namespace pagetext {

namespace {

// An escape is this base plus the byte. toBytes accepts only units from the next constant to the
// last as escapes, so a unit from U+DC00 to U+DC7F is refused as a lone surrogate.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

// Decodes one UTF-8 character of 1 to 4 bytes, already measured by the caller, and appends it as
// one unit or a surrogate pair. For example, U+1F600 gives 0xF600 after subtracting 0x10000, so
// the pair is 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
void appendUnits(std::u16string& out, std::string_view utf8) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  char32_t c = 0;
  switch (utf8.size()) {
    case 1: c = b(0); break;
    case 2: c = (b(0) & 0x1F) << 6 | (b(1) & 0x3F); break;
    case 3: c = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F); break;
    // Four bytes; the caller never passes more than one character.
    default: c = (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F); break;
  }
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// `argument` counts from 1 and only numbers the error text.
[[noreturn]] void refuse(int argument) {
  throw FB::script_error("Invalid argument " + std::to_string(argument) +
                         ": text holds a lone surrogate that stands for no byte");
}

}  // namespace

FB::variant fromBytes(std::string bytes) {
  if (mime::isUtf8(bytes)) return FB::variant(std::move(bytes));
  std::u16string units;
  // Each byte yields at most one unit, because a 4-byte character gives two units and shorter ones
  // give one.
  units.reserve(bytes.size());
  const std::string_view all(bytes);
  for (std::size_t i = 0; i < all.size();) {
    const std::size_t n = mime::utf8CharLength(all.substr(i));
    // No valid character starts here, so only this byte is escaped and the walk goes on at the
    // next. In ISO-8859-1 "café", 0xE9 becomes U+DCE9.
    if (n == 0) {
      units += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(all[i]));
      ++i;
      continue;
    }
    appendUnits(units, all.substr(i, n));
    i += n;
  }
  return FB::variant(std::move(units));
}

// Variants that are not wide strings, such as narrow strings, numbers and booleans, go through the
// framework's conversion. A failed cast is raised as a script error that names the argument.
std::string toBytes(const FB::variant& text, int argument) {
  if (text.kind() != FB::variant::Kind::WString) {
    try {
      return text.convert_cast<std::string>();
    } catch (const FB::bad_variant_cast& e) {
      throw FB::script_error("Invalid argument " + std::to_string(argument) + ": " + e.what());
    }
  }
  const auto units = text.convert_cast<std::u16string>();
  std::string bytes;
  bytes.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // The pair test comes before the escape test. A high surrogate followed by any low one, escape
    // units included, is read as one character.
    if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      mime::appendUtf8(bytes, 0x10000 + (static_cast<char32_t>(u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= kFirstEscape && u <= kLastEscape) {
      // This gives the byte back, from 0x80 to 0xFF.
      bytes += static_cast<char>(u - kEscapeBase);
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      refuse(argument);
    } else {
      mime::appendUtf8(bytes, u);
    }
  }
  return bytes;
}

}  // namespace pagetext
