#include "mail/mime/MimeCharset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "mail/mime/CMimeCodeBase.h"
#include "mail/mime/CharsetReader.h"
#include "mail/mime/MimeChar.h"
#include "platform/win/CharsetConverter.h"

namespace mime {
namespace {

// Labels mail programs write that the converter does not know, or that
// name a subset of what the text they label really holds.  Lower case.
constexpr std::array<std::pair<std::string_view, std::string_view>, 58> kReadingNames{{
    // Korean: the usual label of Korean mail, and the EUC-KR superset.
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"ks_c_5601", "CP949"},
    {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},
    {"csksc56011987", "CP949"},
    {"iso-ir-149", "CP949"},
    {"korean", "CP949"},
    {"windows-949", "CP949"},
    {"x-windows-949", "CP949"},
    {"ms949", "CP949"},
    {"x-uhc", "CP949"},
    {"euc-kr", "CP949"},
    {"x-euc-kr", "CP949"},
    {"cseuckr", "CP949"},
    {"x-mac-korean", "CP949"},
    // Simplified Chinese: GB2312 text is mostly GBK in practice.
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"csgb2312", "GBK"},
    {"csiso58gb231280", "GBK"},
    {"iso-ir-58", "GBK"},
    {"chinese", "GBK"},
    {"euc-cn", "GBK"},
    {"x-euc-cn", "GBK"},
    {"x-gbk", "GBK"},
    {"x-mac-chinesesimp", "GBK"},
    // Traditional Chinese.
    {"big5", "CP950"},
    {"x-x-big5", "CP950"},
    {"cn-big5", "CP950"},
    {"csbig5", "CP950"},
    {"x-mac-chinesetrad", "CP950"},
    // Japanese.
    {"shift_jis", "CP932"},
    {"shift-jis", "CP932"},
    {"sjis", "CP932"},
    {"x-sjis", "CP932"},
    {"ms_kanji", "CP932"},
    {"csshiftjis", "CP932"},
    {"windows-31j", "CP932"},
    {"x-ms-cp932", "CP932"},
    {"x-mac-japanese", "CP932"},
    {"x-euc-jp", "EUC-JP"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    // Western: ISO-8859-1 labels are read as the windows-1252 superset.
    {"iso-8859-1", "CP1252"},
    {"iso_8859-1", "CP1252"},
    {"latin1", "CP1252"},
    {"l1", "CP1252"},
    {"cp819", "CP1252"},
    {"ibm819", "CP1252"},
    {"csisolatin1", "CP1252"},
    {"x-cp1252", "CP1252"},
    {"x-mac-roman", "MACINTOSH"},
    {"csmacintosh", "MACINTOSH"},
    // Hebrew and Arabic with their logical-order marks.
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-6-i", "ISO-8859-6"},
    // Unicode.
    {"unicode-1-1-utf-7", "UTF-7"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
}};

// windows-1252's bytes 0x80 to 0x9F; the unassigned ones keep their C1
// control (as browsers read them).  The others are Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

bool namesWindows1252(std::string_view name) {
  return equalsNoCase(name, "CP1252") || equalsNoCase(name, "windows-1252");
}

// Whether the bytes can be windows-1252 text: none of the five bytes it
// leaves unassigned, which no text of it holds.
bool couldBeWindows1252(std::string_view bytes) {
  return bytes.find_first_of("\x81\x8D\x8F\x90\x9D") == std::string_view::npos;
}

// Bytes no usable label describes: UTF-8 when they are, else windows-1252,
// the charset of most unlabelled 8-bit mail.
std::string unlabelledText(std::string_view bytes) {
  return isUtf8(bytes) ? std::string(bytes) : windows1252ToUtf8(bytes);
}

// The ISO-2022 family (ISO-2022-JP, -KR, -CN and their variants): the
// charsets mail uses whose bytes mean one thing or another by the shift
// sequences before them.  Their names hold "2022" whatever the spelling
// (csISO2022JP, ISO_2022-KR).
bool hasShiftStates(std::string_view name) {
  std::string letters;
  for (const char c : name)
    if (c != '-' && c != '_') letters += asciiLower(c);
  return letters.find("iso2022") != std::string::npos;
}

bool holdsShiftBytes(std::string_view bytes) {
  return bytes.find_first_of("\x1B\x0E\x0F") != std::string_view::npos;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openIconv(const std::string& to, const std::string& from) {
  const iconv_t cd = iconv_open(to.c_str(), from.c_str());
  return IconvHandle(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

std::string u32Bytes(const std::u32string& text) {
  std::string bytes;
  for (const char32_t c : text)
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(c >> shift & 0xFF);
  return bytes;
}

}  // namespace

std::string_view withoutLanguage(std::string_view label) { return label.substr(0, label.find('*')); }

std::string readingName(std::string_view label) {
  label = withoutLanguage(label);
  const std::string lower = base::asciiLowered(label);
  for (const auto& [alias, name] : kReadingNames)
    if (lower == alias) return std::string(name);
  return std::string(label);
}

std::span<const std::pair<std::string_view, std::string_view>> readingAliases() { return kReadingNames; }

std::optional<std::string> fromUtf8(std::string_view utf8, std::string_view label) {
  auto converter = win::CharsetConverter::open(label, "UTF-8");
  if (!converter) converter = win::CharsetConverter::open(readingName(label), "UTF-8");
  std::string bytes;
  if (!converter || converter->convert(utf8, bytes) != win::ConvertStatus::Done) return std::nullopt;
  converter->finish(bytes);
  if (toUtf8(bytes, label) != utf8) return std::nullopt;
  return bytes;
}

bool sameCharset(std::string_view a, std::string_view b) { return equalsNoCase(readingName(a), readingName(b)); }

bool isUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8CharLength(bytes.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string toUtf8(std::string_view bytes, std::string_view label) {
  const std::string name = readingName(usableCharset(label));
  if (name.empty()) return unlabelledText(bytes);
  // The table browsers read it with: every byte is a character.
  if (namesWindows1252(name)) return windows1252ToUtf8(bytes);
  auto read = readCharset(bytes, name, Rejected::Replace);
  if (!read) return unlabelledText(bytes);
  if (read->rejected == 0) return std::move(read->text);
  // A label that explains less of the text than it rejects is wrong for
  // it as a whole (mislabelled mail): the text is read as it would be
  // without one, where that reading holds.  Otherwise each rejected
  // sequence costs one character and no more.
  if (read->rejected > read->evidence) {
    if (!namesUtf8(name) && isUtf8(bytes)) return std::string(bytes);
    if (couldBeWindows1252(bytes)) return windows1252ToUtf8(bytes);
  }
  return std::move(read->text);
}

// ---- Characters ------------------------------------------------------------

Characters::Characters(std::string_view bytes, std::string_view label)
    : bytes_(bytes), name_(readingName(usableCharset(label))) {
  if (bytes_.empty()) return;
  // Well-formed UTF-8 shows where its characters end without a converter.
  const bool utf8 = equalsNoCase(name_, "UTF-8") && isUtf8(bytes_);
  if (!name_.empty() && !utf8) WalkWithConverter(name_);
  if (ends_.empty()) WalkWithoutConverter();
}

void Characters::WalkWithoutConverter() {
  ends_.clear();
  codePoints_.clear();
  shifted_ = false;
  const bool utf8 = isUtf8(bytes_);
  for (std::size_t i = 0; i < bytes_.size();) {
    i += utf8 ? utf8CharLength(bytes_.substr(i)) : 1;
    ends_.push_back(i);
  }
}

// One character per iconv call: with room for exactly one code point, the
// converter stops after each character, and how far it read tells where
// that character (with any shift sequence before it) ends.  Each call is
// shown only a few bytes: converters that go through an inner step convert
// as much of their input as that step holds before they find the room for
// one code point full, which made the walk quadratic over long text.
void Characters::WalkWithConverter(const std::string& name) {
  const IconvHandle cd = openIconv("UTF-32LE", name);
  if (!cd) return;
  constexpr std::size_t kWindow = 16;  // more than any character with its shift sequence
  // Code points are needed only to re-encode runs of a charset with shift
  // states; keeping them for every character of a long text costs more
  // than the walk itself.
  const bool keepPoints = hasShiftStates(name);
  bool allValid = true;
  std::size_t pos = 0;
  std::size_t window = kWindow;
  int idle = 0;  // calls in a row that read nothing
  while (pos < bytes_.size()) {
    char* in = const_cast<char*>(bytes_.data() + pos);
    const std::size_t shown = std::min(bytes_.size() - pos, window);
    std::size_t left = shown;
    char32_t cp = 0;
    char* out = reinterpret_cast<char*>(&cp);
    std::size_t room = sizeof cp;
    const std::size_t result = iconv(static_cast<iconv_t>(cd.get()), &in, &left, &out, &room);
    const bool cutShort = result == static_cast<std::size_t>(-1) && errno == EINVAL;
    const std::size_t consumed = shown - left;
    const bool produced = room == 0;
    if (!produced && consumed == 0 && cutShort && shown < bytes_.size() - pos) {
      // A character longer than the bytes shown: show more.
      window *= 2;
      continue;
    }
    window = kWindow;
    if (!produced && consumed > 0 && pos + consumed < bytes_.size()) {
      // A shift sequence alone; its bytes go with the next character.
      pos += consumed;
      continue;
    }
    if (produced && consumed == 0 && !ends_.empty() && ++idle < 4) {
      // The second code point of a character that reads as two.
      if (keepPoints) codePoints_.back() += cp;
      continue;
    }
    idle = 0;
    if (produced && consumed > 0) {
      pos += consumed;
      ends_.push_back(pos);
      if (keepPoints) codePoints_.push_back(std::u32string(1, cp));
      continue;
    }
    if (result != static_cast<std::size_t>(-1) && consumed > 0) {
      // A closing shift sequence with no character after it.
      if (ends_.empty()) {
        ends_.push_back(bytes_.size());
        if (keepPoints) codePoints_.emplace_back();
      }
      ends_.back() = bytes_.size();
      break;
    }
    // A byte the converter rejects, or a sequence cut off at the end.
    allValid = false;
    ++pos;
    ends_.push_back(pos);
    if (keepPoints) codePoints_.emplace_back();
  }
  shifted_ = allValid && holdsShiftBytes(bytes_) && hasShiftStates(name);
}

bool Characters::IsAscii(std::size_t i, char c) const {
  const std::size_t first = begin(i);
  const std::size_t last = end(i);
  if (bytes_[last - 1] != c) return false;
  if (last - first == 1) return true;
  return bytes_[first] == '\x1B' && i < codePoints_.size() && codePoints_[i] == std::u32string(1, c);
}

std::string Characters::Piece(std::size_t first, std::size_t last) const {
  if (first >= last) return "";
  const std::size_t from = begin(first);
  const std::string_view raw = bytes_.substr(from, end(last - 1) - from);
  if (!shifted_) return std::string(raw);
  auto encoder = win::CharsetConverter::open(name_, "UTF-32LE");
  if (!encoder) return std::string(raw);
  std::u32string text;
  for (std::size_t i = first; i < last; ++i) text += codePoints_[i];
  std::string piece;
  if (encoder->convert(u32Bytes(text), piece) != win::ConvertStatus::Done) return std::string(raw);
  encoder->finish(piece);
  return piece;
}

std::vector<bool> standaloneAscii(std::string_view bytes, std::string_view label, std::string_view which) {
  const bool plain = std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || b == 0x1B || b == 0x0E;
  });
  if (plain || sameCharset(label, "UTF-8")) return {};
  std::vector<bool> standalone(bytes.size(), false);
  const Characters chars(bytes, label);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char last = bytes[chars.end(i) - 1];
    const bool wanted = which.empty() || which.find(last) != std::string_view::npos;
    if (static_cast<unsigned char>(last) < 0x80 && wanted && chars.IsAscii(i, last)) {
      standalone[chars.end(i) - 1] = true;
    }
  }
  return standalone;
}

std::string escapeQuotedPairs(std::string_view bytes, std::string_view label) {
  if (bytes.find_first_of("\"\\") == std::string_view::npos) return std::string(bytes);
  const Characters chars(bytes, label);
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::string_view piece = bytes.substr(chars.begin(i), chars.end(i) - chars.begin(i));
    if (chars.IsAscii(i, '"') || chars.IsAscii(i, '\\')) {
      out += piece.substr(0, piece.size() - 1);
      out += '\\';
      out += piece.back();
    } else {
      out += piece;
    }
  }
  return out;
}

std::string unescapeQuotedPairs(std::string_view bytes, std::string_view label) {
  if (bytes.find('\\') == std::string_view::npos) return std::string(bytes);
  const Characters chars(bytes, label);
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::string_view piece = bytes.substr(chars.begin(i), chars.end(i) - chars.begin(i));
    if (chars.IsAscii(i, '\\') && i + 1 < chars.size()) {
      out += piece.substr(0, piece.size() - 1);
      ++i;
      out += bytes.substr(chars.begin(i), chars.end(i) - chars.begin(i));
    } else {
      out += piece;
    }
  }
  return out;
}

}  // namespace mime
