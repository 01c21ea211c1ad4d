#include "mail/mime/CFieldCodeBase.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "mail/mime/CMimeEncodedWord.h"
#include "mail/mime/MimeChar.h"
#include "mail/mime/MimeCharset.h"
#include "mail/mime/MimeRegistry.h"

namespace {

// The label of words that must be encoded in a field that has no charset.
constexpr std::string_view kFallbackCharset = "UTF-8";

// A control byte that must not reach a header raw: CR, LF or NUL would end
// the line or the header, ESC and the other controls are the shift
// sequences of charsets such as ISO-2022-JP, which need a label.  A tab is
// a blank; CR LF followed by a space or tab is a fold and stays.
bool isUnsafeAt(const unsigned char* in, std::int64_t n, std::int64_t i) {
  const unsigned char c = in[i];
  auto foldAt = [&](std::int64_t cr) {
    return cr >= 0 && cr + 2 < n && in[cr] == '\r' && in[cr + 1] == '\n' &&
           (in[cr + 2] == ' ' || in[cr + 2] == '\t');
  };
  if (c == '\r') return !foldAt(i);
  if (c == '\n') return !foldAt(i - 1);
  return c == 0x7F || (c < 0x20 && c != '\t');
}

bool hasUnsafeByte(const unsigned char* in, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (mime::isControl(in[i]) && isUnsafeAt(in, n, i)) return true;
  }
  return false;
}

// The end of an escape sequence that starts at `esc` (ESC, intermediate
// bytes, a final byte), and whether it shifts into a double-byte set (as
// ESC $ B does) or back to a single-byte one (ESC ( B).
std::int64_t escapeEnd(const unsigned char* in, std::int64_t n, std::int64_t esc, bool& shifted) {
  std::int64_t j = esc + 1;
  while (j < n && in[j] >= 0x20 && in[j] <= 0x2F) ++j;
  if (j < n && in[j] >= 0x30 && in[j] <= 0x7E) ++j;
  if (esc + 1 < n && in[esc + 1] == '(') shifted = false;
  // ESC $ ) and its kin only designate a set for SO to shift into.
  const bool designatesOnly = esc + 2 < n && (in[esc + 2] == ')' || in[esc + 2] == '*' || in[esc + 2] == '+');
  if (esc + 1 < n && in[esc + 1] == '$' && !designatesOnly) shifted = true;
  return j;
}

// B when its text is shorter than Q's estimate and most bytes need escaping.
char chooseEncoding(std::int64_t g, std::int64_t k) {
  return (4 * ((g + 2) / 3) < g + 2 * k && 5 * k > g) ? 'B' : 'Q';
}

// The bytes an encoded word carries for a word: inside a quoted string the
// quoted pairs ("\\x") stand for their byte, and the encoded word must carry
// the byte itself (a reader escapes it again when it decodes the word there).
CMimeEncodedWord wordCoder(const char* p, std::int64_t len, std::int64_t k, std::string_view cs, bool quoted,
                           std::string& scratch) {
  CMimeEncodedWord word(std::string(cs), chooseEncoding(len, k));
  if (quoted) {
    scratch = mime::unescapeQuotedPairs(std::string_view(p, static_cast<std::size_t>(len)), cs);
    p = scratch.data();
    len = static_cast<std::int64_t>(scratch.size());
  }
  word.SetInput(p, static_cast<std::int32_t>(len));
  return word;
}

// What a store writes, measured: sums the upper bound of every piece.
struct LengthSink {
  std::int64_t total = 0;
  bool failed = false;
  std::string scratch;
  bool Word(const char* p, std::int64_t len, std::int64_t k, std::string_view cs, bool quoted) {
    if (k == 0) {
      total += len;
      return true;
    }
    const CMimeEncodedWord word = wordCoder(p, len, k, cs, quoted, scratch);
    const std::int32_t e = word.GetEncodedLength();
    if (e < 0) failed = true;
    total += e;
    return true;
  }
  bool End(unsigned char, bool delimiter) {
    total += 1 + (delimiter ? 3 : 0);
    return true;
  }
  bool EndOfInput() {
    total += 1;
    return true;
  }
};

// What a store writes, written: bounded by the room.
struct WriteSink {
  char* out;
  std::int64_t room;
  std::int64_t pos = 0;
  std::string scratch;
  bool Word(const char* p, std::int64_t len, std::int64_t k, std::string_view cs, bool quoted) {
    if (k == 0) {
      const std::int64_t count = std::min(len, room - pos);
      std::memcpy(out + pos, p, static_cast<std::size_t>(count));
      pos += count;
      return count == len;
    }
    CMimeEncodedWord word = wordCoder(p, len, k, cs, quoted, scratch);
    const std::int32_t written = word.Encode(out + pos, static_cast<std::int32_t>(room - pos));
    if (written < 0) return false;
    pos += written;
    return true;
  }
  bool End(unsigned char c, bool delimiter) {
    if (pos >= room) return false;
    out[pos++] = static_cast<char>(c);
    if (!delimiter) return true;
    if (room - pos < 3) return false;
    std::memcpy(out + pos, "\r\n\t", 3);
    pos += 3;
    return true;
  }
  bool EndOfInput() { return true; }
};

}  // namespace

bool CFieldCodeBase::IsDelimiter(unsigned char) const { return false; }

unsigned char CFieldCodeBase::GetInitialQuote() const { return 0; }

bool CFieldCodeBase::KeepsQuotedStrings() const { return false; }

// Walks the value word by word and hands each piece to the sink: the word
// (with its count k of bytes that need encoding), then its ending byte.
template <typename Sink>
void CFieldCodeBase::SplitWords(Sink& sink) const {
  const unsigned char* in = Bytes();
  const std::int64_t n = InputSize();
  const std::string_view own = mime::usableCharset(charset);
  const bool eightBit = !own.empty();
  // Line breaks after delimiters belong to coding with a charset; a value
  // encoded only because of stray line breaks keeps its layout.
  const bool breakLines = eightBit;
  const std::string_view cs = eightBit ? own : kFallbackCharset;
  // Where a backslash is a character of its own (not the trail byte of a
  // double-byte character), and so quotes the byte after it.
  const std::string_view text(input ? input : "", static_cast<std::size_t>(n));
  const std::vector<bool> quoting = mime::standaloneAscii(text, cs, "\\");
  const auto quotes = [&](std::int64_t i) { return quoting.empty() || quoting[static_cast<std::size_t>(i)]; };
  // The end of the word that starts at `from` in quote state `quote`, and its
  // count of bytes that need encoding.  Bytes between a shift into a
  // double-byte set and the shift back are text of that set, whatever ASCII
  // byte they look like, so they never end a word; a backslash inside
  // quotes takes the next byte with it.
  auto scanWord = [&](std::int64_t from, unsigned char quote, std::int64_t& k) {
    bool shifted = false;
    std::int64_t i = from;
    for (; i < n; ++i) {
      const unsigned char c = in[i];
      if (c == 0x1B) {
        const std::int64_t end = escapeEnd(in, n, i, shifted);
        k += end - i;
        i = end - 1;
        continue;
      }
      if (c == 0x0E || c == 0x0F) shifted = c == 0x0E;
      if (c >= 128) {
        if (eightBit) ++k;
        continue;
      }
      if (mime::isControl(c) && isUnsafeAt(in, n, i)) {
        ++k;
        continue;
      }
      if (shifted) {
        ++k;
        continue;
      }
      if (quote != 0 && c == '\\' && i + 1 < n && quotes(i)) {
        ++i;
        if (in[i] >= 128 && eightBit) ++k;
        continue;
      }
      if (quote == 0 ? (mime::isBlank(c) || mime::isSpecial(c)) : c == quote) break;
    }
    return i;
  };
  unsigned char q = GetInitialQuote();
  std::int64_t pos = 0;
  while (pos < n) {
    std::int64_t k = 0;
    std::int64_t i = scanWord(pos, q, k);
    // Blanks between two encoded words vanish when the value is read back,
    // so an encoded word takes the blanks and the next word that also needs
    // encoding into itself.
    while (k > 0 && q == 0 && i < n && mime::isBlank(in[i])) {
      std::int64_t j = i;
      while (j < n && mime::isBlank(in[j]) && !isUnsafeAt(in, n, j)) ++j;
      std::int64_t nextK = 0;
      const std::int64_t nextEnd = scanWord(j, 0, nextK);
      if (nextK == 0) break;
      i = nextEnd;
      k += nextK;
    }
    if (!sink.Word(input + pos, i - pos, k, cs, q == '"')) return;
    if (i >= n) {
      sink.EndOfInput();
      return;
    }
    const unsigned char end = in[i];
    if (q != 0)
      q = 0;
    else if (end == '"')
      q = '"';
    else if (end == '(')
      q = ')';
    else if (end == '<')
      q = '>';
    const bool delimiter = breakLines && IsDelimiter(end);
    if (!sink.End(end, delimiter)) return;
    pos = i + 1;
    if (delimiter) {
      while (pos < n && mime::isBlank(in[pos])) ++pos;
    }
  }
}

std::int32_t CFieldCodeBase::GetEncodedLength() const {
  const std::int64_t n = InputSize();
  if (mime::usableCharset(charset).empty() && !hasUnsafeByte(Bytes(), n)) return n;
  LengthSink sink;
  SplitWords(sink);
  return sink.failed ? mime::kFailed : mime::toLength(sink.total);
}

std::int32_t CFieldCodeBase::GetDecodedLength() const {
  return mime::toLength(static_cast<std::int64_t>(InputSize()) * 3);
}

std::int32_t CFieldCodeBase::Encode(char* out, std::int32_t room) {
  if (GetEncodedLength() < 0) return mime::kFailed;
  if (mime::usableCharset(charset).empty() && !hasUnsafeByte(Bytes(), InputSize()))
    return CMimeCodeBase::Encode(out, room);
  if (!out || room <= 0) return 0;
  WriteSink sink{out, room, 0, {}};
  SplitWords(sink);
  return static_cast<std::int32_t>(sink.pos);
}

std::int32_t CFieldCodeBase::Decode(char* out, std::int32_t room) {
  CMimeEncodedWord word;
  word.SetInput(input, inputLength);
  word.isEncoding = false;
  word.escapeInQuotes = KeepsQuotedStrings();
  const std::int32_t written = word.Decode(out, room);
  charset = std::move(word.charset);
  return written;
}

void CFieldCodeBase::RegisterCoder(std::string_view name, Factory factory) {
  mime::coderRegistry().Register(name, factory);
}

std::unique_ptr<CFieldCodeBase> CFieldCodeBase::CreateCoder(std::string_view name) {
  if (const auto factory = mime::coderRegistry().Find(name)) {
    if (auto coder = factory()) return coder;  // a factory that made nothing falls back
  }
  return std::make_unique<CFieldCodeBase>();
}
