/*
 * Converts between UTF-16 units and WTF-8 bytes. wideToWtf8 joins surrogate pairs into one code
 * point and writes unpaired ones as three bytes. wtf8ToWide decodes leniently with next and splits
 * code points above U+FFFF back into pairs. hasLoneSurrogate finds text that needs the wide form.
 */
#include "platform/fb/npapi/Wtf8.h"

#include <cstddef>
#include <cstdint>

namespace FB::Npapi {

namespace {

bool isHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Picks the UTF-8 byte pattern by range, with no surrogate check: U+00E9 gives C3 A9, and a lone
// U+D800 gives ED A0 80.
void put(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// One code point (or surrogate) from text at i; malformed input gives
// U+FFFD and skips one byte.
char32_t next(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms fail (C0 80 decodes to 0, below its minimum 0x80), as do values past U+10FFFF.
  // Skipping one byte re-reads the rest as new starts.
  if (c < min || c > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

}  // namespace

std::string wideToWtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t u = wide[i];
    if (isHigh(u) && i + 1 < wide.size() && isLow(wide[i + 1])) {
      // A pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      put(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00));
      ++i;
    } else {
      put(out, u);
    }
  }
  return out;
}

std::u16string wtf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next(text, i);
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      // Surrogates decoded one by one come back as single units, so CESU-8 pairs rejoin.
      out += char16_t(c);
    }
  }
  return out;
}

std::string wideToCesu8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (const char16_t u : wide) put(out, u);
  return out;
}

bool hasLoneSurrogate(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (static_cast<std::uint8_t>(text[i]) == 0xED && static_cast<std::uint8_t>(text[i + 1]) >= 0xA0) return true;
  return false;
}

}  // namespace FB::Npapi
