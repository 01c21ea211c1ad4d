#include "mail/mime/CMimeEncodedWord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mail/mime/CMimeCodeBase64.h"
#include "mail/mime/CMimeCodeQP.h"
#include "mail/mime/MimeChar.h"
#include "mail/mime/MimeCharset.h"
#include "platform/base/AsciiText.h"

namespace {

constexpr std::string_view kFold = "\r\n ";

bool isB(char letter) { return letter == 'B' || letter == 'b'; }

// Width of one byte in a Q word: 1 as it is, 3 as "=XX".  Only the bytes
// RFC 2047 allows in a word that stands in a phrase go as they are, so a
// word is safe also inside a quoted string or a comment (a '"' or "\\" in it
// would end the string early).
int qWidth(unsigned char c) {
  const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' ||
                     c == '*' || c == '+' || c == '-' || c == '/';
  return plain ? 1 : 3;
}

std::int64_t qWidth(std::string_view bytes) {
  std::int64_t width = 0;
  for (const char c : bytes) width += qWidth(static_cast<unsigned char>(c));
  return width;
}

std::string qText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (qWidth(b) == 1) {
      out += ch;
    } else {
      out += '=';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string base64Text(std::string_view bytes) {
  CMimeCodeBase64 coder(false);
  coder.SetInput(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  std::string out(static_cast<std::size_t>(std::max(coder.GetEncodedLength(), 0)), '\0');
  out.resize(static_cast<std::size_t>(std::max(coder.Encode(out.data(), static_cast<std::int32_t>(out.size())), 0)));
  return out;
}

// The input cut into the bytes of successive words: whole characters, as
// many as `fits` allows (asked with the word's limit in characters: `room`
// for the first word when its first character fits there, the longest word
// otherwise).  A character too wide for any word on its own is cut between
// its bytes, which only a charset name near the length limit can bring
// about.
template <typename Fits>
std::vector<std::string> pieces(const mime::Characters& chars, std::string_view bytes, std::int64_t room,
                                Fits fits) {
  std::vector<std::string> out;
  std::size_t first = 0;
  while (first < chars.size()) {
    std::string piece = chars.Piece(first, first + 1);
    const std::int64_t limit =
        out.empty() && fits(piece, room) ? room : std::int64_t{CMimeEncodedWord::kMaxWordLength};
    if (!fits(piece, limit)) {
      for (std::size_t i = chars.begin(first); i < chars.end(first); ++i) out.emplace_back(1, bytes[i]);
      ++first;
      continue;
    }
    std::size_t last = first + 1;
    for (; last < chars.size(); ++last) {
      std::string longer = chars.Piece(first, last + 1);
      if (!fits(longer, limit)) break;
      piece = std::move(longer);
    }
    out.push_back(std::move(piece));
    first = last;
  }
  return out;
}

std::int64_t find(std::string_view s, std::string_view what, std::int64_t from) {
  if (from < 0) from = 0;
  if (from > static_cast<std::int64_t>(s.size())) return -1;
  const auto at = s.find(what, static_cast<std::size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<std::int64_t>(at);
}

using base::holdsLineBlank;
using base::onlyLineBlanks;

// Bytes that one label cannot share with another: 8-bit bytes and the
// controls that shift states use.
bool needsItsCharset(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || b == 0x1B || b == 0x0E || b == 0x0F || b == 0;
  });
}

// One piece of a decoded value: plain text, or the bytes of an encoded word.
struct Segment {
  std::string bytes;
  std::string charset;  // of a word; "" for plain text
  bool word = false;
};

// Whether the words name charsets that no one label can cover.  Plain 8-bit
// text beside them is left to the label, as it always was.
bool mixedCharsets(const std::vector<Segment>& segments) {
  const Segment* labelled = nullptr;
  for (const auto& s : segments) {
    if (!s.word || !needsItsCharset(s.bytes)) continue;
    if (!labelled) {
      labelled = &s;
    } else if (!mime::sameCharset(labelled->charset, s.charset)) {
      return true;
    }
  }
  return false;
}

// The specials that end a display name, or the address list it is in.
constexpr std::string_view kPhraseEnders = "()<>[]:;@\\,\"";

// Whether the text holds one of kPhraseEnders as a character of its own (a
// trail byte "@" of a Big5 character is none).
bool holdsPhraseEnder(std::string_view text, std::string_view cs) {
  if (text.find_first_of(kPhraseEnders) == std::string_view::npos) return false;
  const std::vector<bool> standalone = mime::standaloneAscii(text, cs, kPhraseEnders);
  return standalone.empty() || std::find(standalone.begin(), standalone.end(), true) != standalone.end();
}

// Toggles `inQuotes` at each double quote of plain text not escaped by "\".
void trackQuotes(std::string_view plain, bool& inQuotes) {
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\\' && inQuotes) {
      ++i;
    } else if (plain[i] == '"') {
      inQuotes = !inQuotes;
    }
  }
}

// The run of words that starts at segment `first` (words and the emptied
// blanks between them) appended to `out`, quoted when its text would end
// a display name early.  Gives the segment after the run.
std::size_t quotedPhrase(const std::vector<Segment>& segments, std::size_t first, bool mixed, std::string& out) {
  std::string text;
  std::string label;
  std::size_t i = first;
  for (; i < segments.size(); ++i) {
    const Segment& seg = segments[i];
    const bool gap = !seg.word && seg.bytes.empty() && i + 1 < segments.size() && segments[i + 1].word;
    if (!seg.word && !gap) break;
    const bool converted = mixed && needsItsCharset(seg.bytes);
    text += converted ? mime::toUtf8(seg.bytes, seg.charset) : seg.bytes;
    if (seg.word && label.empty() && needsItsCharset(seg.bytes)) label = converted ? "UTF-8" : seg.charset;
  }
  if (label.empty()) label = segments[first].charset;
  if (holdsPhraseEnder(text, label)) {
    out += '"' + mime::escapeQuotedPairs(text, label) + '"';
  } else {
    out += text;
  }
  return i;
}

}  // namespace

std::string CMimeEncodedWord::Words(bool base64) const {
  const std::string_view cs = mime::usableCharset(charset);
  const auto c = static_cast<std::int64_t>(cs.size());
  const std::string_view bytes(input ? input : "", static_cast<std::size_t>(InputSize()));
  const mime::Characters chars(bytes, cs);
  // A word of `limit` characters: "=?", the charset, "?B?" or "?Q?", the
  // text and "?=".  A B word carries whole groups of three bytes.
  const auto textRoom = [c](std::int64_t limit) { return limit - c - 7; };
  const std::int64_t room = std::min<std::int64_t>(firstWordRoom, kMaxWordLength);
  const auto parts =
      base64 ? pieces(chars, bytes, room,
                      [&](const std::string& p, std::int64_t limit) {
                        return std::ssize(p) <= textRoom(limit) / 4 * 3;
                      })
             : pieces(chars, bytes, room,
                      [&](const std::string& p, std::int64_t limit) { return qWidth(p) <= textRoom(limit); });
  const std::string open = "=?" + std::string(cs) + (base64 ? "?B?" : "?Q?");
  std::string out;
  for (const auto& piece : parts) {
    if (!out.empty()) out += kFold;
    out += open;
    out += base64 ? base64Text(piece) : qText(piece);
    out += "?=";
  }
  return out;
}

// Whole words while they fit: a word cut short would not decode.
std::int32_t CMimeEncodedWord::Put(const std::string& words, char* out, std::int32_t room) const {
  const std::int64_t c = static_cast<std::int64_t>(mime::usableCharset(charset).size());
  if (!out || room < c + 7) return 0;
  std::size_t end = words.size();
  if (static_cast<std::int64_t>(end) > room) {
    end = 0;
    for (std::size_t fold = words.find(kFold); fold != std::string::npos && static_cast<std::int64_t>(fold) <= room;
         fold = words.find(kFold, fold + 1))
      end = fold;
  }
  std::memcpy(out, words.data(), end);
  return static_cast<std::int32_t>(end);
}

std::int32_t CMimeEncodedWord::GetEncodedLength() const {
  const std::int64_t n = InputSize();
  if (n == 0 || mime::usableCharset(charset).empty()) return static_cast<std::int32_t>(n);
  // Past a quarter of the range the words could not fit in 32 bits.
  if (n > INT32_MAX / 4) return mime::kFailed;
  return mime::toLength(static_cast<std::int64_t>(Words(isB(encoding)).size()));
}

std::int32_t CMimeEncodedWord::GetDecodedLength() const {
  return mime::toLength(static_cast<std::int64_t>(InputSize()) * 3);
}

std::int32_t CMimeEncodedWord::Encode(char* out, std::int32_t room) {
  if (GetEncodedLength() < 0) return mime::kFailed;
  if (mime::usableCharset(charset).empty()) return CMimeCodeBase::Encode(out, room);
  if (InputSize() == 0 || !out || room <= 0) return 0;
  return isB(encoding) ? EncodeB(out, room) : EncodeQ(out, room);
}

std::int32_t CMimeEncodedWord::EncodeB(char* out, std::int32_t room) {
  if (mime::usableCharset(charset).empty() || InputSize() == 0) return 0;
  return Put(Words(true), out, room);
}

std::int32_t CMimeEncodedWord::EncodeQ(char* out, std::int32_t room) {
  if (mime::usableCharset(charset).empty() || InputSize() == 0) return 0;
  return Put(Words(false), out, room);
}

std::string CMimeEncodedWord::EncodedText() const {
  if (mime::usableCharset(charset).empty()) return std::string(input ? input : "", static_cast<std::size_t>(InputSize()));
  if (InputSize() == 0) return "";
  return Words(isB(encoding));
}

std::int32_t CMimeEncodedWord::Decode(char* out, std::int32_t room) {
  charset.clear();
  if (!out || room <= 0) return 0;
  const std::string decoded = DecodeAll(std::string_view(input ? input : "", static_cast<std::size_t>(InputSize())));
  const std::size_t count = std::min(decoded.size(), static_cast<std::size_t>(room));
  std::memcpy(out, decoded.data(), count);
  return static_cast<std::int32_t>(count);
}

std::string CMimeEncodedWord::DecodeAll(std::string_view s) {
  const auto n = static_cast<std::int64_t>(s.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  std::vector<Segment> segments;
  std::int64_t pos = 0;
  while (pos < n) {
    if (s.compare(static_cast<std::size_t>(pos), 2, "=?") == 0) {
      const std::int64_t q1 = find(s, "?", pos + 2);
      const std::int64_t textStart = q1 + 3;
      std::int64_t textEnd = q1 >= 0 && q1 + 2 < n && s[q1 + 2] == '?' ? find(s, "?=", textStart) : -2;
      if (textEnd == -1) textEnd = n;
      // A blank inside makes it no encoded word but text that looks like
      // one, and it stays as it is.
      if (textEnd >= 0 &&
          !holdsLineBlank(s.substr(static_cast<std::size_t>(pos + 2), static_cast<std::size_t>(textEnd - pos - 2)))) {
        const char letter = static_cast<char>(mime::asciiLower(bytes[q1 + 1]));
        const std::string name(mime::usableCharset(
            s.substr(static_cast<std::size_t>(pos + 2), static_cast<std::size_t>(q1 - pos - 2))));
        if (charset.empty()) charset = name;
        if (letter == 'b' || letter == 'q') {
          const std::int64_t len = textEnd - textStart;
          std::string word(static_cast<std::size_t>(len), '\0');
          std::int64_t got = 0;
          if (letter == 'b') {
            mime::Base64Decoder decoder;
            got = decoder.Step(bytes + textStart, len, word.data(), len);
          } else {
            mime::QpDecoder decoder(true);
            got = decoder.Step(bytes + textStart, len, word.data(), len);
            got += decoder.Finish(word.data() + got, len - got);
          }
          word.resize(static_cast<std::size_t>(got));
          segments.push_back({std::move(word), name, true});
          pos = std::min(n, textEnd + 2);
          continue;
        }
      }
    }
    // Plain text runs to the next "=?" after its first byte.
    std::int64_t end = find(s, "=?", pos + 1);
    if (end < 0) end = n;
    const std::string_view run = s.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(end - pos));
    // Blanks and line breaks between two encoded words are not part of the
    // text; they are dropped once the next word is known to be one.
    segments.push_back({std::string(run), "", false});
    pos = end;
  }
  // A blank-only run between two words goes.
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    if (!segments[i].word && segments[i - 1].word && segments[i + 1].word && onlyLineBlanks(segments[i].bytes))
      segments[i].bytes.clear();
  }
  const bool mixed = mixedCharsets(segments);
  if (mixed) charset = "UTF-8";
  std::string out;
  bool inQuotes = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& seg = segments[i];
    const bool converted = mixed && needsItsCharset(seg.bytes);
    const std::string text = converted ? mime::toUtf8(seg.bytes, seg.word ? seg.charset : "") : seg.bytes;
    if (seg.word && quotePhrases && !inQuotes) {
      i = quotedPhrase(segments, i, mixed, out) - 1;
      continue;
    }
    if (!seg.word) {
      if (escapeInQuotes) trackQuotes(text, inQuotes);
      out += text;
    } else if (escapeInQuotes && inQuotes) {
      out += mime::escapeQuotedPairs(text, converted ? "UTF-8" : seg.charset);
    } else {
      out += text;
    }
  }
  return out;
}
