#include "mail/mime/CFieldCodeBase.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "mail/mime/CMimeEncodedWord.h"
#include "mail/mime/MimeChar.h"
#include "mail/mime/MimeCharset.h"
#include "mail/mime/MimeRegistry.h"
#include "platform/base/AsciiText.h"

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
    return cr >= 0 && cr + 2 < n && in[cr] == '\r' && in[cr + 1] == '\n' && base::isSpaceOrTab(in[cr + 2]);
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

// The value's bytes, read word by word.
class Scanner {
 public:
  Scanner(std::string_view text, bool eightBit, std::vector<bool> standalone)
      : text_(text),
        in_(reinterpret_cast<const unsigned char*>(text.data())),
        n_(static_cast<std::int64_t>(text.size())),
        eightBit_(eightBit),
        standalone_(std::move(standalone)) {}

  std::int64_t size() const { return n_; }
  unsigned char operator[](std::int64_t i) const { return in_[i]; }
  std::string_view Bytes(std::int64_t from, std::int64_t to) const {
    return text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  }
  // Byte i is the ASCII character c, standing on its own.
  bool Is(std::int64_t i, char c) const { return i < n_ && in_[i] == static_cast<unsigned char>(c) && Standalone(i); }
  // A blank that may stay raw: a space, a tab, or the line break of a fold.
  bool SafeBlank(std::int64_t i) const { return mime::isBlank(in_[i]) && !isUnsafeAt(in_, n_, i); }

  // The end of the word that starts at `from` in quote state `quote` (0:
  // it ends at a blank or special; otherwise at that byte), adding to `k`
  // its bytes that need encoding.  Bytes between a shift into a double-byte
  // set and the shift back, and the bytes of a multibyte character, are
  // text of that charset, whatever ASCII byte they look like.  Inside
  // quotes a backslash keeps the byte after it from ending the word, but
  // that byte is still tested for encoding like any other.
  std::int64_t WordEnd(std::int64_t from, unsigned char quote, std::int64_t& k) const {
    bool shifted = false;
    bool escaped = false;
    std::int64_t i = from;
    for (; i < n_; ++i) {
      const unsigned char c = in_[i];
      const bool quoted = std::exchange(escaped, false);
      if (c == 0x1B) {
        const std::int64_t end = escapeEnd(in_, n_, i, shifted);
        k += end - i;
        i = end - 1;
        continue;
      }
      if (c == 0x0E || c == 0x0F) shifted = c == 0x0E;
      if (c >= 128) {
        if (eightBit_) ++k;
        continue;
      }
      if ((mime::isControl(c) && isUnsafeAt(in_, n_, i)) || shifted || !Standalone(i)) {
        ++k;
        continue;
      }
      if (quoted) continue;
      if (quote != 0 && c == '\\') {
        escaped = true;
        continue;
      }
      if (quote == 0 ? (mime::isBlank(c) || mime::isSpecial(c)) : c == quote) break;
    }
    return i;
  }

  // The end of a display name that starts at `from`: atoms, dots and quoted
  // strings between blanks, followed by the "<" of an address or the ":"
  // of a group.  -1 when there is none, with `stop` where the look ended.
  // `k` counts the name's bytes that need encoding.
  std::int64_t DisplayNameEnd(std::int64_t from, std::int64_t& k, std::int64_t& stop) const {
    std::int64_t j = from;
    while (j < n_) {
      if (Is(j, '"')) {
        const std::int64_t close = WordEnd(j + 1, '"', k);
        if (close >= n_) break;
        j = close + 1;
      } else if (const std::int64_t end = WordEnd(j, 0, k); end > j) {
        j = end;
      } else if (Is(j, '.')) {
        ++j;
      } else {
        break;
      }
      const std::int64_t last = j;
      while (j < n_ && SafeBlank(j)) ++j;
      if (Is(j, '<') || Is(j, ':')) return last;
    }
    stop = j;
    return -1;
  }

  // What the display name [from, end) says: its quoted strings without
  // their quotes and quoted pairs, the line breaks of its folds dropped.
  std::string PhraseText(std::int64_t from, std::int64_t end, std::string_view cs) const {
    std::string phrase;
    for (std::int64_t j = from; j < end;) {
      std::int64_t k = 0;
      if (Is(j, '"')) {
        const std::int64_t close = WordEnd(j + 1, '"', k);
        phrase += mime::unescapeQuotedPairs(Bytes(j + 1, close), cs);
        j = close + 1;
      } else if (SafeBlank(j)) {
        if (in_[j] != '\r' && in_[j] != '\n') phrase += static_cast<char>(in_[j]);
        ++j;
      } else {
        const std::int64_t next = std::max(WordEnd(j, 0, k), j + 1);
        phrase += Bytes(j, next);
        j = next;
      }
    }
    return phrase;
  }

  // The bytes from `from` up to the next blank or the end.
  std::int64_t UnitLength(std::int64_t from) const {
    std::int64_t j = from;
    while (j < n_ && !SafeBlank(j)) ++j;
    return j - from;
  }

 private:
  bool Standalone(std::int64_t i) const { return standalone_.empty() || standalone_[static_cast<std::size_t>(i)]; }

  std::string_view text_;
  const unsigned char* in_;
  std::int64_t n_;
  bool eightBit_;
  std::vector<bool> standalone_;
};

// Lines that hold encoded words end by this column.
constexpr std::int64_t kLineLimit = 78;

// The stored value as it grows, with the column its current line has
// reached (the field's name and ": " come before the value's first line).
// Folds at blanks are made only where `foldAtBlanks` allows them: in an
// address list, where a long address may follow an encoded display name.
// Elsewhere the line breaks of a fold would stay in the value as read
// back, beside the text it had before.
class Layout {
 public:
  Layout(std::int64_t startColumn, bool foldAtBlanks) : lineStart_(-startColumn), foldAtBlanks_(foldAtBlanks) {}

  void Raw(std::string_view bytes) {
    text_.append(bytes);
    const std::size_t lf = bytes.rfind('\n');
    if (lf == std::string_view::npos) return;
    lineStart_ = static_cast<std::int64_t>(text_.size() - (bytes.size() - lf - 1));
    lineHasWords_ = false;
  }
  void Byte(unsigned char c) {
    const char byte = static_cast<char>(c);
    Raw(std::string_view(&byte, 1));
  }

  // A blank, after which `next` bytes follow: on a line of encoded words
  // that they would take past the limit, a fold goes before it.
  void Blank(unsigned char blank, std::int64_t next) {
    if (foldAtBlanks_ && lineHasWords_ && Column() > 1 && Column() + 1 + next > kLineLimit) Raw("\r\n");
    Byte(blank);
  }

  // `bytes` as encoded words, `after` bytes to follow the last one on its
  // line.  The first word takes the rest of the line; when not even one
  // character would fit there, a blank just written becomes a fold first.
  void Words(std::string_view bytes, std::string_view cs, char letter, std::int64_t after) {
    CMimeEncodedWord word(std::string(cs), letter);
    word.SetInput(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    const std::int64_t least = static_cast<std::int64_t>(cs.size()) + 7 + 4;
    if (foldAtBlanks_ && kLineLimit - Column() - after < least && Column() > 1 && !text_.empty() &&
        base::isSpaceOrTab(text_.back())) {
      const char blank = text_.back();
      text_.pop_back();
      Raw("\r\n");
      Byte(static_cast<unsigned char>(blank));
    }
    word.firstWordRoom =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(kLineLimit - Column() - after, 0, kLineLimit));
    Raw(word.EncodedText());
    lineHasWords_ = true;
  }

  std::string Take() { return std::move(text_); }

 private:
  std::int64_t Column() const { return static_cast<std::int64_t>(text_.size()) - lineStart_; }

  std::string text_;
  std::int64_t lineStart_;
  bool foldAtBlanks_;
  bool lineHasWords_ = false;
};

// Whether an encoded word ("=?charset?B?" or "?Q?") opens at `at`.
bool opensWord(const std::string& text, std::size_t at) {
  std::size_t i = at + 2;
  while (i < text.size() && text[i] != '?' && !mime::isBlank(static_cast<unsigned char>(text[i]))) ++i;
  return i > at + 2 && i + 2 < text.size() && text[i] == '?' &&
         std::string_view("BbQq").find(text[i + 1]) != std::string_view::npos && text[i + 2] == '?';
}

// Where a value cut to `room` bytes may end: before an encoded word that
// would not be whole.
std::size_t wholeWordsWithin(const std::string& text, std::size_t room) {
  std::size_t open = room >= 2 ? text.rfind("=?", room - 2) : std::string::npos;
  while (open != std::string::npos && !opensWord(text, open))
    open = open > 0 ? text.rfind("=?", open - 1) : std::string::npos;
  if (open == std::string::npos) return room;
  const std::size_t close = text.find("?=", text.find('?', open + 2) + 3);
  return close == std::string::npos || close + 2 > room ? open : room;
}

}  // namespace

bool CFieldCodeBase::IsDelimiter(unsigned char) const { return false; }

unsigned char CFieldCodeBase::GetInitialQuote() const { return 0; }

bool CFieldCodeBase::KeepsQuotedStrings() const { return false; }

bool CFieldCodeBase::HoldsAddresses() const { return false; }

std::string CFieldCodeBase::EncodeValue() const {
  const std::string_view text(input ? input : "", static_cast<std::size_t>(InputSize()));
  const std::string_view own = mime::usableCharset(charset);
  const bool eightBit = !own.empty();
  // Line breaks after delimiters belong to coding with a charset; a value
  // encoded only because of stray line breaks keeps its layout.
  const bool breakLines = eightBit;
  const std::string_view cs = eightBit ? own : kFallbackCharset;
  const unsigned char initialQuote = GetInitialQuote();
  const bool addresses = HoldsAddresses();
  // In a text field no byte ends a word, so which bytes stand alone does
  // not matter there.
  const Scanner scan(text, eightBit, initialQuote == 0 && eightBit ? mime::standaloneAscii(text, cs) : std::vector<bool>{});
  const std::int64_t n = scan.size();
  Layout out(startColumn, addresses);
  const auto encode = [&](std::string_view bytes, std::int64_t k, std::int64_t next) {
    out.Words(bytes, cs, chooseEncoding(static_cast<std::int64_t>(bytes.size()), k),
              std::min<std::int64_t>(2, n - next));
  };
  unsigned char q = initialQuote;
  std::int64_t pos = 0;
  std::int64_t plainUntil = 0;  // where the last look for a display name ended
  while (pos < n) {
    if (addresses && q == 0 && pos >= plainUntil) {
      std::int64_t k = 0;
      std::int64_t stop = 0;
      const std::int64_t end = scan.DisplayNameEnd(pos, k, stop);
      plainUntil = end < 0 ? std::max(stop, pos + 1) : end;
      if (end >= 0 && k > 0) {
        encode(scan.PhraseText(pos, end, cs), k, end);
        // An encoded word ends at a blank, also before its address.
        if (scan.Is(end, '<')) out.Byte(' ');
        pos = end;
        continue;
      }
    }
    std::int64_t k = 0;
    std::int64_t i = scan.WordEnd(pos, q, k);
    // Blanks between two encoded words vanish when the value is read back,
    // so an encoded word takes the blanks and the next word that also needs
    // encoding into itself.
    while (k > 0 && q == 0 && i < n && mime::isBlank(scan[i])) {
      std::int64_t j = i;
      while (j < n && scan.SafeBlank(j)) ++j;
      std::int64_t nextK = 0;
      const std::int64_t nextEnd = scan.WordEnd(j, 0, nextK);
      if (nextK == 0) break;
      i = nextEnd;
      k += nextK;
    }
    const std::string_view word = scan.Bytes(pos, i);
    if (k == 0) {
      out.Raw(word);
    } else if (q == '"') {
      // Inside a quoted string the quoted pairs stand for their byte, and
      // the encoded word carries the byte itself.
      encode(mime::unescapeQuotedPairs(word, cs), k, i);
    } else {
      encode(word, k, i);
    }
    if (i >= n) break;
    const unsigned char end = scan[i];
    pos = i + 1;
    if (q != 0) {
      q = 0;
      out.Byte(end);
      continue;
    }
    if (end == '"') {
      std::int64_t quotedK = 0;
      const std::int64_t close = scan.WordEnd(pos, '"', quotedK);
      if (addresses && close < n && quotedK > 0) {
        // No encoded word inside a quoted string of an address: the
        // string's text becomes the words, without its quotes.
        encode(mime::unescapeQuotedPairs(scan.Bytes(pos, close), cs), quotedK, close + 1);
        pos = close + 1;
        continue;
      }
      q = '"';
    } else if (end == '(') {
      q = ')';
    } else if (end == '<') {
      q = '>';
    }
    if (base::isSpaceOrTab(end)) {
      out.Blank(end, scan.UnitLength(pos));
    } else {
      out.Byte(end);
    }
    if (breakLines && IsDelimiter(end)) {
      out.Raw("\r\n\t");
      while (pos < n && scan.SafeBlank(pos)) ++pos;
    }
  }
  return out.Take();
}

const std::string& CFieldCodeBase::Stored() const {
  if (made_.input != input || made_.inputLength != inputLength || made_.charset != charset ||
      made_.startColumn != startColumn) {
    made_.text = EncodeValue();
    made_.input = input;
    made_.inputLength = inputLength;
    made_.charset = charset;
    made_.startColumn = startColumn;
  }
  return made_.text;
}

// A value with no charset and nothing unsafe is stored as it is.
bool CFieldCodeBase::StoredAsItIs() const {
  return mime::usableCharset(charset).empty() && !hasUnsafeByte(Bytes(), InputSize());
}

std::int32_t CFieldCodeBase::GetEncodedLength() const {
  const std::int64_t n = InputSize();
  if (StoredAsItIs()) return static_cast<std::int32_t>(n);
  // Encoded words may take four times the bytes: past that, refused.
  if (n > INT32_MAX / 4) return mime::kFailed;
  return mime::toLength(static_cast<std::int64_t>(Stored().size()));
}

std::int32_t CFieldCodeBase::GetDecodedLength() const {
  return mime::toLength(static_cast<std::int64_t>(InputSize()) * 3);
}

std::int32_t CFieldCodeBase::Encode(char* out, std::int32_t room) {
  if (GetEncodedLength() < 0) return mime::kFailed;
  if (StoredAsItIs()) return CMimeCodeBase::Encode(out, room);
  if (!out || room <= 0) return 0;
  const std::string& text = Stored();
  const std::size_t count =
      text.size() <= static_cast<std::size_t>(room) ? text.size() : wholeWordsWithin(text, static_cast<std::size_t>(room));
  std::memcpy(out, text.data(), count);
  return static_cast<std::int32_t>(count);
}

std::int32_t CFieldCodeBase::Decode(char* out, std::int32_t room) {
  CMimeEncodedWord word;
  word.SetInput(input, inputLength);
  word.isEncoding = false;
  word.escapeInQuotes = KeepsQuotedStrings();
  word.quotePhrases = HoldsAddresses();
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
