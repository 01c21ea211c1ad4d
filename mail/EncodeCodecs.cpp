#include "mail/EncodeCodecs.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "mail/mime/Base64Groups.h"
#include "mail/mime/CMimeCodeQP.h"
#include "mail/mime/CharsetReader.h"
#include "mail/mime/MimeCharset.h"
#include "platform/base/AsciiText.h"
#include "platform/win/CharsetConverter.h"

namespace encode {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kQpLineLimit = 72;
constexpr int kNotBase64 = -1;
constexpr std::string_view kUtf8WordStart = "=?UTF-8?B?";
constexpr std::string_view kWordEnd = "?=";

constexpr std::array<bool, 256> makeQpLiterals() {
  std::array<bool, 256> literal{};
  literal['\n'] = literal['\r'] = literal[' '] = true;
  for (int c = '%'; c <= '<'; ++c) literal[c] = true;  // % to / , digits, : ; <
  literal['>'] = literal['?'] = literal['_'] = true;
  for (int c = 'A'; c <= 'Z'; ++c) literal[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) literal[c] = true;
  return literal;
}
constexpr std::array<bool, 256> kQpLiteral = makeQpLiterals();

constexpr std::array<int, 256> makeBase64Values() {
  std::array<int, 256> value{};
  for (int& v : value) v = kNotBase64;
  for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  return value;
}
constexpr std::array<int, 256> kBase64Value = makeBase64Values();

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::string_view dropEnclosingQuotes(std::string_view name) {
  if (name.size() < 2) return name;
  const char first = name.front();
  if ((first == '\'' || first == '"') && name.back() == first) return name.substr(1, name.size() - 2);
  return name;
}

std::string utf8Word(std::string_view bytes) {
  return std::string(kUtf8WordStart) + encodeBase64Lines(bytes, 0) + std::string(kWordEnd);
}

}  // namespace

namespace {

// Whether byte i is a CR or LF that, written as it is, ends a line: in
// text every one does; in binary data only the two of a CR LF pair, since
// a transport that mends line ends would change a lone one.
template <bool kBinary>
bool isLineEnd(std::string_view bytes, std::size_t i) {
  if (!kBinary) return true;
  if (bytes[i] == '\r') return i + 1 < bytes.size() && bytes[i + 1] == '\n';
  return i > 0 && bytes[i - 1] == '\r';
}

template <bool kBinary>
std::string encodeQPAs(std::string_view bytes) {
  // Room for the longest text (every byte escaped, and a soft break before
  // each run of kQpLineLimit / 3 of them), left unwritten: the pages the
  // text does not reach are never touched.
  const std::size_t n = bytes.size();
  const auto room = std::make_unique_for_overwrite<char[]>(3 * n + 3 * (n / (kQpLineLimit / 3) + 1));
  char* next = room.get();
  std::size_t line = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    const auto byte = static_cast<unsigned char>(c);
    const bool literal = kQpLiteral[byte] && ((byte != '\r' && byte != '\n') || isLineEnd<kBinary>(bytes, i));
    if (byte == '\n' && literal) line = 0;
    if (line >= kQpLineLimit) {
      next = std::copy_n("=\r\n", 3, next);
      line = 0;
    }
    if (literal) {
      *next++ = c;
      line += 1;
    } else {
      *next++ = '=';
      *next++ = kHexDigits[byte >> 4];
      *next++ = kHexDigits[byte & 0x0F];
      line += 3;
    }
  }
  return std::string(room.get(), static_cast<std::size_t>(next - room.get()));
}

}  // namespace

std::string encodeQP(std::string_view bytes) { return encodeQPAs<false>(bytes); }

std::string encodeQPBinary(std::string_view bytes) { return encodeQPAs<true>(bytes); }

std::string decodeQP(std::string_view text) {
  std::string out(text.size(), '\0');
  mime::QpDecoder decoder;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto room = static_cast<std::int64_t>(out.size());
  std::int64_t written = decoder.Step(bytes, room, out.data(), room);
  written += decoder.Finish(out.data() + written, room - written);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string encodeBase64Lines(std::string_view bytes, std::size_t lineLength) {
  const std::size_t groups = (bytes.size() + 2) / 3;  // the last one may be partial
  // The line test follows each group, so a line ends after ceil(L / 4) groups.
  const std::size_t perLine = lineLength == 0 ? groups + 1 : (lineLength + 3) / 4;
  std::string out(groups * 4 + 2 * (groups / perLine), '\0');
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  char* next = out.data();
  std::size_t onLine = 0;
  auto endGroups = [&](std::size_t count) {
    onLine += count;
    if (onLine < perLine) return;
    *next++ = '\r';
    *next++ = '\n';
    onLine = 0;
  };
  const std::size_t whole = bytes.size() / 3;
  for (std::size_t done = 0; done < whole;) {
    const std::size_t run = std::min(perLine - onLine, whole - done);
    base64groups::encode(in + 3 * done, run, next);
    next += 4 * run;
    done += run;
    endGroups(run);
  }
  const std::size_t rest = bytes.size() - 3 * whole;
  if (rest != 0) {
    const std::size_t i = 3 * whole;
    const std::uint32_t group = byteAt(bytes, i) << 16 | (rest == 2 ? byteAt(bytes, i + 1) << 8 : 0);
    *next++ = kBase64Alphabet[group >> 18];
    *next++ = kBase64Alphabet[group >> 12 & 0x3F];
    *next++ = rest == 2 ? kBase64Alphabet[group >> 6 & 0x3F] : '=';
    *next++ = '=';
    endGroups(1);
  }
  return out;
}

void Base64Decoder::decode(std::string_view text, std::string& out) {
  if (ended_) return;
  const std::size_t start = out.size();
  // One byte to spare: whole groups are written four bytes at a time.
  out.resize(start + (count_ + text.size()) / 4 * 3 + 1);
  char* next = out.data() + start;
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    if (count_ == 0) {
      const std::size_t groups = base64groups::decode(in + i, text.size() - i, next);
      i += 4 * groups;
      next += 3 * groups;
      if (i == text.size()) break;
    }
    const char c = text[i++];
    if (c == '=') {
      ended_ = true;
      break;
    }
    const int value = kBase64Value[static_cast<unsigned char>(c)];
    if (value == kNotBase64) continue;
    group_ = group_ << 6 | static_cast<std::uint32_t>(value);
    if (++count_ == 4) {
      *next++ = static_cast<char>(group_ >> 16);
      *next++ = static_cast<char>(group_ >> 8);
      *next++ = static_cast<char>(group_);
      group_ = 0;
      count_ = 0;
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

void Base64Decoder::finish(std::string& out) {
  if (count_ == 2) {
    out += static_cast<char>(group_ >> 4);
  } else if (count_ == 3) {
    out += static_cast<char>(group_ >> 10);
    out += static_cast<char>(group_ >> 2);
  }
  group_ = 0;
  count_ = 0;
}

std::string decodeBase64(std::string_view text) {
  Base64Decoder decoder;
  std::string out;
  decoder.decode(text, out);
  decoder.finish(out);
  return out;
}

std::uint64_t decodeBase64Length(std::string_view text) {
  std::uint64_t characters = 0;
  for (const char c : text) {
    if (c == '=') break;
    if (kBase64Value[static_cast<unsigned char>(c)] != kNotBase64) ++characters;
  }
  // A last group of two or three characters gives one or two bytes.
  constexpr std::uint64_t kTailBytes[] = {0, 0, 1, 2};
  return characters / 4 * 3 + kTailBytes[characters % 4];
}

std::string encodeCharset(std::string_view bytes, std::string_view fromCharset,
                          std::string_view toCharset) {
  // Labels mail programs write (ks_c_5601-1987, x-gbk...) name charsets the
  // converter knows under other names.
  auto target = win::CharsetConverter::open(std::string(toCharset) + "//TRANSLIT//IGNORE", "UTF-8");
  if (!target) target = win::CharsetConverter::open(mime::readingName(toCharset) + "//TRANSLIT//IGNORE", "UTF-8");
  if (!target) return {};
  // Bytes the source rejects are kept for a UTF-8 target, where the page
  // sees them as bytes; any other target gets one U+FFFD for each (or what
  // the target writes for it), never a silent gap.
  const bool utf8Target = mime::namesUtf8(toCharset) || mime::namesUtf8(mime::readingName(toCharset));
  const mime::Rejected rejected = utf8Target ? mime::Rejected::Keep : mime::Rejected::Replace;
  auto read = mime::readCharset(bytes, fromCharset, rejected);
  if (!read) read = mime::readCharset(bytes, mime::readingName(fromCharset), rejected);
  if (!read) return {};
  if (utf8Target) return std::move(read->text);
  std::string out;
  target->convert(read->text, out);
  target->finish(out);
  return out;
}

std::string_view trimString(std::string_view text) { return base::trimLineBlanks(text); }

std::string encodeMailbox(std::string_view text) {
  const std::string_view s = trimString(text);
  if (s.empty()) return {};
  std::string_view name;
  std::string_view address;
  const std::size_t open = s.rfind('<');
  const std::size_t close = open == std::string_view::npos ? open : s.find('>', open + 1);
  if (open == std::string_view::npos) {
    address = s;
  } else if (close == std::string_view::npos) {
    name = s;  // also when "<" is the last character
  } else {
    address = trimString(s.substr(open + 1, close - open - 1));
    name = trimString(s.substr(0, open));
  }
  name = trimString(dropEnclosingQuotes(name));
  if (name.empty()) return std::string(address);
  if (address.empty()) return utf8Word(name);
  return "\"" + utf8Word(name) + "\" <" + std::string(address) + ">";
}

std::string encodeSubject(std::string_view text) { return utf8Word(text); }

namespace {

struct EncodedWord {
  std::string_view charset;
  char letter;  // 'b' or 'q'
  std::string_view text;
  std::size_t end;  // just after its "?="
};

// The encoded word "=?charset?B|Q?text?=" that starts at `start` (the
// letter in either case), or nullopt when none does.
std::optional<EncodedWord> encodedWordAt(std::string_view s, std::size_t start) {
  const std::size_t charsetEnd = s.find('?', start + 2);
  if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= s.size() || s[charsetEnd + 2] != '?')
    return std::nullopt;
  const char letter = base::asciiLower(s[charsetEnd + 1]);
  if (letter != 'b' && letter != 'q') return std::nullopt;
  const std::size_t end = s.find(kWordEnd, charsetEnd + 3);
  if (end == std::string_view::npos) return std::nullopt;
  // A blank or line break inside makes it text that looks like a word.
  if (base::holdsLineBlank(s.substr(start, end - start))) return std::nullopt;
  return EncodedWord{s.substr(start + 2, charsetEnd - start - 2), letter,
                     s.substr(charsetEnd + 3, end - charsetEnd - 3), end + kWordEnd.size()};
}

// The Q form of encoded words: "_" is a blank, "=XX" a byte (hex digits in
// either case); an "=" without two hex digits stays as it is.
std::string decodeQWord(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '=' && i + 2 < text.size() ? base::hexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? base::hexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high << 4 | low);
      i += 2;
    } else {
      out += text[i] == '_' ? ' ' : text[i];
    }
  }
  return out;
}

}  // namespace

std::string decodeEncodedWords(std::string_view text) {
  std::string out;
  std::size_t p = 0;
  bool afterWord = false;
  while (p < text.size()) {
    const std::size_t start = text.find("=?", p);
    if (start == std::string_view::npos) break;
    const std::string_view gap = text.substr(p, start - p);
    const auto word = encodedWordAt(text, start);
    if (!word) {
      // Not a word: "=?" is plain text, and so is what follows it.
      out += gap;
      out += "=?";
      p = start + 2;
      afterWord = false;
      continue;
    }
    // Blanks between two adjacent encoded words are not part of the text.
    if (!(afterWord && base::onlyLineBlanks(gap))) out += gap;
    const std::string bytes = word->letter == 'q' ? decodeQWord(word->text) : decodeBase64(word->text);
    out += mime::toUtf8(bytes, word->charset);
    p = word->end;
    afterWord = true;
  }
  if (p < text.size()) out += text.substr(p);
  return out;
}

std::string binaryStringToBytes(std::u16string_view binary) {
  std::string bytes;
  bytes.reserve(binary.size());
  for (const char16_t unit : binary) bytes += static_cast<char>(unit & 0xFF);
  return bytes;
}

bool isBinaryString(std::u16string_view binary) {
  return std::all_of(binary.begin(), binary.end(), [](char16_t unit) { return unit <= 0xFF; });
}

std::u16string bytesToBinaryString(std::string_view bytes) {
  std::u16string binary;
  binary.reserve(bytes.size());
  for (const char c : bytes) binary += static_cast<char16_t>(static_cast<unsigned char>(c));
  return binary;
}

std::u16string packBinaryString(std::u16string_view binary) {
  std::u16string packed((binary.size() + 1) / 2, u'\0');
  for (std::size_t i = 0; i < binary.size(); ++i) {
    packed[i / 2] |= static_cast<char16_t>((binary[i] & 0xFF) << (i % 2 * 8));
  }
  return packed;
}

std::u16string unpackToBinaryString(std::u16string_view packed) {
  std::u16string binary;
  binary.reserve(packed.size() * 2);
  for (const char16_t unit : packed) {
    binary += static_cast<char16_t>(unit & 0xFF);
    binary += static_cast<char16_t>(unit >> 8);
  }
  return binary;
}

}  // namespace encode
