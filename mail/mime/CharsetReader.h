#pragma once

// Reading the bytes of a charset as UTF-8, one sequence at a time, so that
// a sequence the charset rejects costs that sequence and nothing more.
//
// Every character goes through UTF-32 and is checked on the way out:
// glibc's own UTF-8 reader passes code points beyond U+10FFFF, and its UCS-4
// reader writes them as 5- and 6-byte forms, neither of which is UTF-8.
// UTF-8 itself is read here, strictly (no overlong forms, no surrogates,
// nothing beyond U+10FFFF), with the rejected sequences cut as Unicode's
// "maximal subparts": the count of U+FFFD that Python and browsers give.
//
// What a rejected sequence becomes is the caller's choice: one U+FFFD (the
// text is then always valid UTF-8), or its bytes kept as they are (nothing
// is lost; the text is UTF-8 wherever the bytes could be read).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mime {

enum class Rejected {
  Replace,  // one U+FFFD for each rejected sequence
  Keep,     // the rejected bytes stay in the text as they are
};

struct ReadText {
  std::string text;
  // Sequences the charset rejected; input cut off inside a sequence counts
  // as one.
  std::size_t rejected = 0;
  // How much of the input speaks for the charset: the bytes of characters
  // it read that are more than one ASCII byte, and for UTF-8 also the bytes
  // of rejected sequences that have UTF-8's form (an overlong form, a
  // surrogate, a code point beyond U+10FFFF), which only UTF-8 text holds.
  std::size_t evidence = 0;
};

// The length of the well-formed UTF-8 character at the start of `bytes`,
// or 0 when none starts there.
std::size_t utf8CharLength(std::string_view bytes);

// The bytes as UTF-8, read strictly.
ReadText readUtf8(std::string_view bytes, Rejected rejected);

// The bytes of charset `name` as UTF-8.  `name` is a converter's name (a
// mail label goes through readingName first), a Windows code page number
// ("936") or HZ.  nullopt when no converter reads it.
std::optional<ReadText> readCharset(std::string_view bytes, std::string_view name, Rejected rejected);

// Whether `name` names UTF-8 (any spelling the converter takes, or 65001).
bool namesUtf8(std::string_view name);

// Code point `c` as UTF-8; nothing for a surrogate or a value beyond
// U+10FFFF, which have no UTF-8 form.
void appendUtf8(std::string& out, char32_t c);

}  // namespace mime
