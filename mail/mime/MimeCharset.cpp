#include "mail/mime/MimeCharset.h"

#include <algorithm>
#include <array>

#include "mail/mime/CMimeCodeBase.h"

namespace mime {
namespace {

std::int64_t utf8Length(const unsigned char* p, std::int64_t left) {
  const unsigned char lead = p[0];
  std::int64_t want = 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    want = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    want = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    want = 4;
  want = std::min(want, left);
  std::int64_t n = 1;
  while (n < want && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}

std::int64_t doubleByteLength(const unsigned char* p, std::int64_t left, bool gb18030) {
  if (p[0] < 0x81 || p[0] == 0xFF || left < 2) return 1;
  // GB18030's four-byte form: lead, digit, lead, digit.
  if (gb18030 && left >= 4 && p[1] >= 0x30 && p[1] <= 0x39 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 &&
      p[3] <= 0x39)
    return 4;
  return 2;
}

}  // namespace

CharsetKind charsetKindOf(std::string_view name) {
  constexpr std::array<std::string_view, 2> utf8{"utf-8", "utf8"};
  constexpr std::array<std::string_view, 7> doubleByte{"gbk",   "gb2312", "big5",      "cp936",
                                                       "x-gbk", "cp950",  "big5-hkscs"};
  for (auto n : utf8)
    if (equalsNoCase(name, n)) return CharsetKind::kUtf8;
  if (equalsNoCase(name, "gb18030")) return CharsetKind::kGb18030;
  for (auto n : doubleByte)
    if (equalsNoCase(name, n)) return CharsetKind::kDoubleByte;
  return CharsetKind::kAnyByte;
}

std::int64_t charLengthAt(const unsigned char* p, std::int64_t left, CharsetKind kind) {
  if (left <= 1 || p[0] < 0x80) return left <= 0 ? 0 : 1;
  switch (kind) {
    case CharsetKind::kUtf8:
      return utf8Length(p, left);
    case CharsetKind::kDoubleByte:
      return doubleByteLength(p, left, false);
    case CharsetKind::kGb18030:
      return doubleByteLength(p, left, true);
    case CharsetKind::kAnyByte:
      break;
  }
  return 1;
}

}  // namespace mime
