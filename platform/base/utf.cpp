/*
 * Converts between UTF-8 and UTF-16 through utf8cpp, turning its exceptions into utf_error with a
 * prefix naming the input kind; the try variants catch that and return nullopt.
 */
#include "platform/base/utf.h"

#include <iterator>

#include <utf8cpp/utf8.h>

namespace base {

std::u16string utf8ToWide(std::string_view utf8) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 has bytes, so this reserve is enough.
  out.reserve(utf8.size());
  try {
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(out));
  } catch (const utf8::exception& e) {
    throw utf_error(std::string("invalid UTF-8: ") + e.what());
  }
  return out;
}

std::string wideToUtf8(std::u16string_view wide) {
  std::string out;
  // UTF-8 needs at least one byte per unit, so this is only a lower bound.
  out.reserve(wide.size());
  try {
    utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(out));
  } catch (const utf8::exception& e) {
    throw utf_error(std::string("invalid UTF-16: ") + e.what());
  }
  return out;
}

std::optional<std::u16string> tryUtf8ToWide(std::string_view utf8) {
  try {
    return utf8ToWide(utf8);
  } catch (const utf_error&) {
    return std::nullopt;
  }
}

std::optional<std::string> tryWideToUtf8(std::u16string_view wide) {
  try {
    return wideToUtf8(wide);
  } catch (const utf_error&) {
    return std::nullopt;
  }
}

}  // namespace base
