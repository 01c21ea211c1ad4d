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

// A CR, LF or NUL that would end the header line if written raw.  CR LF
// followed by a space or tab is a fold and stays.
bool isUnsafeAt(const unsigned char* in, std::int64_t n, std::int64_t i) {
  const unsigned char c = in[i];
  auto foldAt = [&](std::int64_t cr) {
    return cr >= 0 && cr + 2 < n && in[cr] == '\r' && in[cr + 1] == '\n' &&
           (in[cr + 2] == ' ' || in[cr + 2] == '\t');
  };
  if (c == 0) return true;
  if (c == '\r') return !foldAt(i);
  if (c == '\n') return !foldAt(i - 1);
  return false;
}

bool hasUnsafeByte(const unsigned char* in, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    const unsigned char c = in[i];
    if ((c == 0 || c == '\r' || c == '\n') && isUnsafeAt(in, n, i)) return true;
  }
  return false;
}

// B when its text is shorter than Q's estimate and most bytes need escaping.
char chooseEncoding(std::int64_t g, std::int64_t k) {
  return (4 * ((g + 2) / 3) < g + 2 * k && 5 * k > g) ? 'B' : 'Q';
}

// What a store writes, measured: sums the upper bound of every piece.
struct LengthSink {
  std::int64_t total = 0;
  bool failed = false;
  bool Word(const char* p, std::int64_t len, std::int64_t k, std::string_view cs) {
    if (k == 0) {
      total += len;
      return true;
    }
    CMimeEncodedWord word(std::string(cs), chooseEncoding(len, k));
    word.SetInput(p, static_cast<std::int32_t>(len));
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
  bool Word(const char* p, std::int64_t len, std::int64_t k, std::string_view cs) {
    if (k == 0) {
      const std::int64_t count = std::min(len, room - pos);
      std::memcpy(out + pos, p, static_cast<std::size_t>(count));
      pos += count;
      return count == len;
    }
    CMimeEncodedWord word(std::string(cs), chooseEncoding(len, k));
    word.SetInput(p, static_cast<std::int32_t>(len));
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
  // The end of the word that starts at `from` in quote state `quote`, and its
  // count of bytes that need encoding.
  auto scanWord = [&](std::int64_t from, unsigned char quote, std::int64_t& k) {
    std::int64_t i = from;
    for (; i < n; ++i) {
      const unsigned char c = in[i];
      if (c >= 128) {
        if (eightBit) ++k;
        continue;
      }
      if ((c == 0 || c == '\r' || c == '\n') && isUnsafeAt(in, n, i)) {
        ++k;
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
    if (!sink.Word(input + pos, i - pos, k, cs)) return;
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

std::int32_t CFieldCodeBase::GetDecodedLength() const { return InputSize(); }

std::int32_t CFieldCodeBase::Encode(char* out, std::int32_t room) {
  if (GetEncodedLength() < 0) return mime::kFailed;
  if (mime::usableCharset(charset).empty() && !hasUnsafeByte(Bytes(), InputSize()))
    return CMimeCodeBase::Encode(out, room);
  if (!out || room <= 0) return 0;
  WriteSink sink{out, room};
  SplitWords(sink);
  return static_cast<std::int32_t>(sink.pos);
}

std::int32_t CFieldCodeBase::Decode(char* out, std::int32_t room) {
  CMimeEncodedWord word;
  word.SetInput(input, inputLength);
  word.isEncoding = false;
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
