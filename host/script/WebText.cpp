/*
 * Implements the browser byte and text coders over UTF-16 units. Base64 encoding packs three byte
 * units into 24 bits and writes four alphabet characters. Decoding strips blanks and trailing
 * padding, then gathers 6-bit values and emits a byte each time 8 bits are held. UTF-8 sizing and
 * encoding both go through codePointAt, so utf8Length and encodeUtf8Into agree on sizes.
 * decodeUtf8 is a byte-at-a-time state machine whose accepted range for the next continuation byte
 * narrows after certain lead bytes.
 */
#include "host/script/WebText.h"

#include <array>

namespace qvhost::webtext {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each unit's place in the Base64 alphabet; -1 for units outside it.
int base64Value(char16_t c) {
  // Built once on first use; only ASCII is looked up, so any unit at or above 128 is outside the
  // alphabet.
  static const std::array<std::int8_t, 128> table = [] {
    std::array<std::int8_t, 128> t{};
    t.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = std::int8_t(i);
    return t;
  }();
  return c < 128 ? table[c] : -1;
}

// The blanks atob skips: tab, line feed, form feed, carriage return, space.
bool isAsciiBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' '; }

bool isLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at units[i] and how many units it takes; an unpaired
// surrogate reads as U+FFFD.
std::pair<char32_t, std::size_t> codePointAt(std::u16string_view units, std::size_t i) {
  const char16_t c = units[i];
  // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (isLead(c) && i + 1 < units.size() && isTrail(units[i + 1]))
    return {0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00), 2};
  // A lead at the end or before a non-trail, and any lone trail, take one unit each.
  if (isLead(c) || isTrail(c)) return {kReplacement, 1};
  return {c, 1};
}

std::size_t utf8Size(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Inverse of codePointAt: 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
void appendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(char16_t(cp));
    return;
  }
  cp -= 0x10000;
  out.push_back(char16_t(0xD800 + (cp >> 10)));
  out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
}

}  // namespace

std::optional<std::u16string> encodeBase64(std::u16string_view binary) {
  std::u16string out;
  // Every started group of three bytes makes four characters, padding included, so this is the
  // exact size.
  out.reserve((binary.size() + 2) / 3 * 4);
  std::uint32_t group = 0;
  std::size_t held = 0;
  for (const char16_t c : binary) {
    if (c > 0xFF) return std::nullopt;
    group = group << 8 | c;
    if (++held < 3) continue;
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(char16_t(kAlphabet[(group >> shift) & 0x3F]));
    group = 0;
    held = 0;
  }
  if (held > 0) {
    // The one or two held bytes move to the top of the 24 bits; held+1 characters follow, then
    // 3-held '='. For example, 0x4D gives indexes 19 and 16, which is "TQ==".
    group <<= 8 * (3 - held);
    for (std::size_t k = 0; k <= held; ++k) out.push_back(char16_t(kAlphabet[(group >> (18 - 6 * k)) & 0x3F]));
    out.append(3 - held, u'=');
  }
  return out;
}

std::optional<std::u16string> decodeBase64(std::u16string_view text) {
  std::u16string data;
  data.reserve(text.size());
  for (const char16_t c : text)
    if (!isAsciiBlank(c)) data.push_back(c);
  // Padding is stripped only when the length without blanks is a multiple of four, and at most two
  // '='; any other '=' fails base64Value below.
  if (data.size() % 4 == 0) {
    for (int k = 0; k < 2 && !data.empty() && data.back() == u'='; ++k) data.pop_back();
  }
  // A remainder of one character holds only 6 bits; remainders of 2 and 3 give one and two bytes,
  // and their extra bits are dropped.
  if (data.size() % 4 == 1) return std::nullopt;
  std::u16string out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char16_t c : data) {
    const int value = base64Value(c);
    if (value < 0) return std::nullopt;
    bits = bits << 6 | std::uint32_t(value);
    held += 6;
    // Bits shifted out of the top of the 32-bit bits are never needed, since only the low held+8
    // bits are read.
    if (held >= 8) {
      held -= 8;
      out.push_back(char16_t((bits >> held) & 0xFF));
    }
  }
  return out;
}

std::size_t utf8Length(std::u16string_view units) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < units.size();) {
    const auto [cp, taken] = codePointAt(units, i);
    length += utf8Size(cp);
    i += taken;
  }
  return length;
}

EncodedInto encodeUtf8Into(std::u16string_view units, std::span<std::uint8_t> out) {
  EncodedInto done;
  // Stops at the first code point whose whole encoding does not fit, so read and written always
  // end on a character boundary.
  while (done.read < units.size()) {
    const auto [cp, taken] = codePointAt(units, done.read);
    const std::size_t size = utf8Size(cp);
    // written never exceeds out.size(), so this subtraction cannot wrap.
    if (out.size() - done.written < size) break;
    std::uint8_t* p = out.data() + done.written;
    if (size == 1) {
      p[0] = std::uint8_t(cp);
    } else {
      static constexpr std::uint8_t kLeads[] = {0, 0, 0xC0, 0xE0, 0xF0};
      // Continuation bytes fill from the end with 6 bits each, and the lead takes the rest with
      // its marker, e.g. U+20AC gives E2 82 AC.
      for (std::size_t k = size - 1; k > 0; --k) p[k] = std::uint8_t(0x80 | ((cp >> (6 * (size - 1 - k))) & 0x3F));
      p[0] = std::uint8_t(kLeads[size] | (cp >> (6 * (size - 1))));
    }
    done.written += size;
    done.read += taken;
  }
  return done;
}

std::optional<DecodedText> decodeUtf8(std::span<const std::uint8_t> bytes, bool fatal, bool stream) {
  DecodedText out;
  out.text.reserve(bytes.size());
  char32_t cp = 0;
  std::size_t needed = 0;  // continuation bytes still to come
  std::size_t seen = 0;    // bytes of the sequence so far, its lead included
  // Bounds for the next continuation byte. They narrow only for the byte after E0, ED, F0 or F4,
  // which shuts out overlong forms, surrogates and anything past U+10FFFF, and they reset once
  // that byte is accepted.
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (needed == 0) {
      if (b < 0x80) {
        out.text.push_back(b);
        continue;
      }
      // C0, C1, F5 to FF and a stray 80 to BF can never start a sequence, so each becomes one
      // U+FFFD.
      if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
        needed = 3;
        cp = b & 0x07;
      } else {
        if (fatal) return std::nullopt;
        out.text.push_back(kReplacement);
        continue;
      }
      seen = 1;
      continue;
    }
    if (b < lower || b > upper) {
      // The sequence so far is one ill-formed piece; this byte starts over.
      if (fatal) return std::nullopt;
      out.text.push_back(kReplacement);
      needed = 0;
      lower = 0x80;
      upper = 0xBF;
      // The offending byte is read again as a possible lead, so E2 41 gives U+FFFD and then "A". i
      // is at least 1 here because a lead came before it.
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = cp << 6 | (b & 0x3F);
    ++seen;
    if (--needed == 0) appendCodePoint(out.text, cp);
  }
  if (needed > 0) {
    if (stream) {
      // seen counts the lead and the accepted continuation bytes, so a piece ending in F0 9F
      // reports pending 2.
      out.pending = seen;
    } else {
      if (fatal) return std::nullopt;
      out.text.push_back(kReplacement);
    }
  }
  return out;
}

}  // namespace qvhost::webtext
