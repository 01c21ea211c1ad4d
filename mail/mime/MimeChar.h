#pragma once

// The MIME character classes.  One table classifies every byte below 128;
// bytes of 128 and above belong to no class, so every test below answers
// false for them and callers that care test `isEightBit` on its own.
//
// Header parsing, parameter lookup, the transfer coders and the field coders
// all share this table so that "blank" and "special" mean the same thing
// everywhere in the library.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/AsciiText.h"

namespace mime {

enum CharClass : std::uint8_t {
  kControl = 1 << 0,         // 0..31 and 127
  kBlank = 1 << 1,           // space, tab, LF, VT, FF, CR
  kAlnum = 1 << 2,           // 0-9 A-Z a-z
  kUpperHex = 1 << 3,        // 0-9 A-F only: lower-case digits are not hex here
  kSpecial = 1 << 4,         // ( ) < > [ ] @ , ; : \ . " and =
  kOtherPrintable = 1 << 5,  // ! # $ % & ' * + - / ? ^ _ { | } ~ `
};

namespace detail {
constexpr std::array<std::uint8_t, 128> buildCharTable() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 0; c < 32; ++c) t[c] |= kControl;
  t[127] |= kControl;
  for (unsigned char c : std::string_view(" \t\n\v\f\r")) t[c] |= kBlank;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kAlnum | kUpperHex;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kAlnum;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kAlnum;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kUpperHex;
  for (unsigned char c : std::string_view("()<>[]@,;:\\.\"=")) t[c] |= kSpecial;
  for (unsigned char c : std::string_view("!#$%&'*+-/?^_{|}~`")) t[c] |= kOtherPrintable;
  return t;
}
inline constexpr std::array<std::uint8_t, 128> kCharTable = buildCharTable();
}  // namespace detail

// The classes of byte `c` (0 for bytes of 128 and above).
constexpr std::uint8_t charClasses(unsigned char c) { return c < 128 ? detail::kCharTable[c] : 0; }

constexpr bool isControl(unsigned char c) { return charClasses(c) & kControl; }
constexpr bool isBlank(unsigned char c) { return charClasses(c) & kBlank; }
constexpr bool isAlnum(unsigned char c) { return charClasses(c) & kAlnum; }
constexpr bool isUpperHex(unsigned char c) { return charClasses(c) & kUpperHex; }
constexpr bool isSpecial(unsigned char c) { return charClasses(c) & kSpecial; }
constexpr bool isOtherPrintable(unsigned char c) { return charClasses(c) & kOtherPrintable; }
constexpr bool isEightBit(unsigned char c) { return c >= 128; }

// ASCII-only letter case folding; bytes of 128 and above pass unchanged.
using base::asciiLower;

}  // namespace mime
