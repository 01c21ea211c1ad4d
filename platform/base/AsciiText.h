#pragma once
// Small ASCII text helpers shared by every layer: hexadecimal digits, letter
// case and blanks, on narrow text (bytes) and wide text (UTF-16 units)
// alike.  Only the 128 ASCII characters are ever matched or changed: the
// text these serve (URLs, MIME fields and charset names, registry, class
// and verb names, protocol answers) folds case and splits at blanks in
// ASCII alone, and neither the locale nor a unit above 127 may change what
// it means.

#include <algorithm>
#include <string>
#include <string_view>

namespace base {

// The value of a hexadecimal digit in either letter case, or -1.
template <class Char>
constexpr int hexValue(Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "A" to "Z" become "a" to "z"; everything else stays.
template <class Char>
constexpr Char asciiLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

namespace detail {
template <class Char>
constexpr bool equalsNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](Char x, Char y) { return asciiLower(x) == asciiLower(y); });
}
}  // namespace detail

// Equal when ASCII letters are taken without their case.
constexpr bool equalsNoCase(std::string_view a, std::string_view b) { return detail::equalsNoCase(a, b); }
constexpr bool equalsNoCase(std::u16string_view a, std::u16string_view b) { return detail::equalsNoCase(a, b); }

constexpr bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// A copy with every ASCII letter in lower case.
std::string asciiLowered(std::string_view text);
std::u16string asciiLowered(std::u16string_view text);

// The blanks of a text line and its end: space, tab, CR and LF.
inline constexpr std::string_view kLineBlanks = " \t\r\n";

template <class Char>
constexpr bool isLineBlank(Char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The blanks inside one line: space and tab.
template <class Char>
constexpr bool isSpaceOrTab(Char c) {
  return c == ' ' || c == '\t';
}

// What C's isspace answers in its default locale: space, tab, LF, VT, FF
// and CR.
template <class Char>
constexpr bool isAsciiSpace(Char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without line blanks at either end.
constexpr std::string_view trimLineBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kLineBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kLineBlanks) - first + 1);
}

// True for text of nothing but line blanks, the empty text included.
constexpr bool onlyLineBlanks(std::string_view text) {
  return text.find_first_not_of(kLineBlanks) == std::string_view::npos;
}

constexpr bool holdsLineBlank(std::string_view text) {
  return text.find_first_of(kLineBlanks) != std::string_view::npos;
}

}  // namespace base
