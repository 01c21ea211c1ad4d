#pragma once

// What the library knows of charsets: it never converts between them, but it
// needs two facts about a charset name.
//
// - Whether the name is usable at all.  Names longer than kMaxCharsetName
//   bytes are treated as no charset, on load and on store: the encoded-word
//   length formulas divide by (64 - length), and no real charset name comes
//   near that size.
// - Where its characters start, so that an encoded word never splits one
//   character between two words.  UTF-8 and the double-byte Chinese charsets
//   (GBK, GB2312, GB18030 with its four-byte forms, Big5) are known; any
//   other charset is cut between any two bytes.

#include <cstdint>
#include <string_view>

namespace mime {

inline constexpr std::size_t kMaxCharsetName = 60;

// `name`, or "" when it is too long to be used.
constexpr std::string_view usableCharset(std::string_view name) {
  return name.size() > kMaxCharsetName ? std::string_view() : name;
}

enum class CharsetKind { kAnyByte, kUtf8, kDoubleByte, kGb18030 };

CharsetKind charsetKindOf(std::string_view name);

// The byte length (1 to `left`) of the character that starts at `p`.
// Malformed sequences count byte by byte, so the walk always moves on.
std::int64_t charLengthAt(const unsigned char* p, std::int64_t left, CharsetKind kind);

}  // namespace mime
