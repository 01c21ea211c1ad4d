#pragma once

// What the library knows of charsets.  It keeps header and content bytes in
// the charset they came in, but it needs a few facts about a charset label:
//
// - Whether the label is usable at all.  Labels longer than kMaxCharsetName
//   bytes are treated as no charset, on load and on store: no real charset
//   name comes near that size.  So are labels with a byte that no charset
//   name holds (a blank, a control, "?", "=", "/", a quote or a byte of 128
//   and above): a label is written into encoded words as it is, and must
//   not end one early or break the header line.
// - Which converter reads it.  Mail programs write labels that converters
//   do not know (ks_c_5601-1987 for Korean, x-gbk, x-sjis,
//   x-mac-chinesesimp...) or that name a subset of what their text really
//   holds (gb2312 for GBK, euc-kr for CP949, iso-8859-1 for windows-1252).
// - Where its characters end, so that an encoded word never splits one
//   character between two words, and how to make a run of characters stand
//   alone in a charset with shift states (ISO-2022-JP).
//
// Text in a labelled charset can also be had as UTF-8 (toUtf8), for values
// whose encoded words name different charsets.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mime {

inline constexpr std::size_t kMaxCharsetName = 60;

// Letters, digits and the punctuation charset names are made of (the
// registry's characters, the ":" and "." of names like ANSI_X3.4-1968, and
// the "*" before an RFC 2231 language).
constexpr bool isCharsetNameByte(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return std::string_view("!#$%&'+-^_`{}~.:*").find(c) != std::string_view::npos;
}

// `name`, or "" when it is too long or holds a byte no charset name holds.
constexpr std::string_view usableCharset(std::string_view name) {
  if (name.size() > kMaxCharsetName) return {};
  for (const char c : name)
    if (!isCharsetNameByte(c)) return {};
  return name;
}

// The label without an RFC 2231 language suffix ("utf-8*en" is "utf-8").
std::string_view withoutLanguage(std::string_view label);

// The converter's name for a label read from mail: the common aliases and
// supersets mapped, any other label as it is (language suffix dropped).
std::string readingName(std::string_view label);

// UTF-8 text in the charset a label names, in bytes that read back as the
// same text (toUtf8): the label's own table where the converter knows the
// label, else the table it is read with.  nullopt when that table cannot
// hold the text, or holds a character only as bytes that read back as
// another (Shift_JIS writes "¢" as the pair CP932 reads as "￠"; ISO-8859-1
// writes U+0088 as the byte windows-1252 reads as "ˆ"): such text must go
// in another charset.  Stateful charsets end in their initial state.
std::optional<std::string> fromUtf8(std::string_view utf8, std::string_view label);

// The labels readingName maps (lower case), each with the converter's name
// it gives.
std::span<const std::pair<std::string_view, std::string_view>> readingAliases();

// Whether two labels name the same charset as readingName sees them.
bool sameCharset(std::string_view a, std::string_view b);

// Whether the bytes are well-formed UTF-8.
bool isUtf8(std::string_view bytes);

// Bytes of a labelled charset as UTF-8, for display; the result is always
// valid UTF-8.  Each sequence the charset rejects becomes one U+FFFD, so a
// bad byte costs one character.  When the label is empty, unknown or
// unusable, or explains less of the text than it rejects (mislabelled
// mail), the bytes are taken as UTF-8 when they are valid UTF-8 and as
// windows-1252 otherwise (its five unassigned bytes as the C1 controls of
// that number; labelled text holding one of them keeps the U+FFFD form).
// ISO-8859-1 and its aliases are read as windows-1252, as browsers do.
std::string toUtf8(std::string_view bytes, std::string_view label);

// The characters of some bytes in a charset, as its converter reads them.
// A byte the converter rejects counts as a character of its own, so the
// walk always covers every byte.  Without a known converter, the bytes are
// read as UTF-8 when they are valid UTF-8 and byte by byte otherwise.
class Characters {
 public:
  Characters(std::string_view bytes, std::string_view label);

  std::size_t size() const { return ends_.size(); }
  // The byte offset just after character i.
  std::size_t end(std::size_t i) const { return ends_[i]; }
  std::size_t begin(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }

  // Whether character i stands for the ASCII byte c: it is that byte, or
  // a shift back to ASCII followed by it.  A byte inside a multibyte
  // character or a shifted run never does.
  bool IsAscii(std::size_t i, char c) const;

  // The bytes of characters [first, last) as a piece that a reader can
  // decode on its own: the bytes themselves, except in a charset with shift
  // states (the ISO-2022 family), where the run is encoded afresh from the
  // initial state and back to it (ISO-2022-JP: ESC $ B ... ESC ( B).
  std::string Piece(std::size_t first, std::size_t last) const;

 private:
  void WalkWithConverter(const std::string& name);
  void WalkWithoutConverter();

  std::string_view bytes_;
  std::string name_;
  std::vector<std::size_t> ends_;
  // Code points of each character (none for a byte the converter rejects,
  // and none at all without a converter or in a charset without shift
  // states, where nothing reads them).
  std::vector<std::u32string> codePoints_;
  bool shifted_ = false;
};

// For each byte of `bytes`, whether it is an ASCII byte standing as a
// character of its own (Characters::IsAscii) and, unless `which` is empty,
// one of the bytes `which`: the second byte of a Big5 or Shift_JIS
// character may be "@", "\\", "[" or "]", and JIS bytes between shifts are
// no ASCII.  Empty when every ASCII byte stands on its own: no 8-bit byte
// and no shift, or UTF-8, whose characters hold no ASCII byte.
std::vector<bool> standaloneAscii(std::string_view bytes, std::string_view label, std::string_view which = {});

// Quoted pairs inside a quoted string, for text in a charset: "\\" put
// before each '"' and "\\" that is a character of its own, and taken away
// again.  A byte of a multibyte character (the trail byte 0x5C of Big5 or
// Shift_JIS) or of a shifted run (JIS bytes that look like '"') is text.
std::string escapeQuotedPairs(std::string_view bytes, std::string_view label);
std::string unescapeQuotedPairs(std::string_view bytes, std::string_view label);

}  // namespace mime
