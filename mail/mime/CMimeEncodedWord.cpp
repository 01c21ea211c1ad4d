#include "mail/mime/CMimeEncodedWord.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "mail/mime/CMimeCodeBase64.h"
#include "mail/mime/CMimeCodeQP.h"
#include "mail/mime/MimeChar.h"
#include "mail/mime/MimeCharset.h"

namespace {

bool isB(char letter) { return letter == 'B' || letter == 'b'; }

// A bounded writer over the caller's buffer.
struct Writer {
  char* p;
  std::int64_t room;
  std::int64_t pos = 0;
  std::int64_t Left() const { return room - pos; }
  void Put(std::string_view s) {
    std::memcpy(p + pos, s.data(), s.size());
    pos += static_cast<std::int64_t>(s.size());
  }
};

// Width of one byte in a Q word: 1 as it is, 3 as "=XX".
int qWidth(unsigned char c) { return (c >= '!' && c <= '~' && c != '=' && c != '?' && c != '_') ? 1 : 3; }

std::int64_t find(std::string_view s, std::string_view what, std::int64_t from) {
  if (from < 0) from = 0;
  if (from > static_cast<std::int64_t>(s.size())) return -1;
  const auto at = s.find(what, static_cast<std::size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<std::int64_t>(at);
}

bool onlyLineBlanks(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

std::int32_t CMimeEncodedWord::GetEncodedLength() const {
  const std::int64_t n = InputSize();
  const std::int64_t c = static_cast<std::int64_t>(mime::usableCharset(charset).size());
  if (n == 0 || c == 0) return n;
  const std::int64_t a =
      isB(encoding) ? mime::base64EncodedLength(n, false) : mime::qpEncodedLength(Bytes(), n);
  return mime::toLength(a + (c + 11) * (a / (64 - c) + 1));
}

std::int32_t CMimeEncodedWord::GetDecodedLength() const { return InputSize(); }

std::int32_t CMimeEncodedWord::Encode(char* out, std::int32_t room) {
  if (GetEncodedLength() < 0) return mime::kFailed;
  if (mime::usableCharset(charset).empty()) return CMimeCodeBase::Encode(out, room);
  if (InputSize() == 0 || !out || room <= 0) return 0;
  return isB(encoding) ? EncodeB(out, room) : EncodeQ(out, room);
}

std::int32_t CMimeEncodedWord::EncodeB(char* out, std::int32_t room) {
  const std::string_view cs = mime::usableCharset(charset);
  const std::int64_t c = static_cast<std::int64_t>(cs.size());
  if (!out || room < c + 7 || c == 0) return 0;
  const mime::CharsetKind kind = mime::charsetKindOf(cs);
  const std::int64_t share = (68 - c) / 4 * 3;
  const unsigned char* in = Bytes();
  const std::int64_t n = InputSize();
  Writer w{out, room};
  std::int64_t pos = 0;
  while (pos < n) {
    // Take whole characters up to the word's share (at least one byte).
    std::int64_t take = 0;
    while (pos + take < n) {
      const std::int64_t len = mime::charLengthAt(in + pos + take, n - pos - take, kind);
      if (take + len > share) break;
      take += len;
    }
    if (take == 0) take = std::min(share, n - pos);
    w.Put("=?");
    w.Put(cs);
    w.Put("?B?");
    CMimeCodeBase64 b64(false);
    b64.SetInput(input + pos, static_cast<std::int32_t>(take));
    w.pos += b64.Encode(out + w.pos, static_cast<std::int32_t>(std::max<std::int64_t>(0, w.Left() - 2)));
    if (w.Left() < 2) break;
    w.Put("?=");
    pos += take;
    if (pos >= n || w.Left() < 1 + c + 7) break;
    w.Put(" ");
  }
  return static_cast<std::int32_t>(w.pos);
}

std::int32_t CMimeEncodedWord::EncodeQ(char* out, std::int32_t room) {
  const std::string_view cs = mime::usableCharset(charset);
  const std::int64_t c = static_cast<std::int64_t>(cs.size());
  if (!out || c == 0) return 0;
  const mime::CharsetKind kind = mime::charsetKindOf(cs);
  const std::int64_t maxChars = 68 - c;
  const unsigned char* in = Bytes();
  const std::int64_t n = InputSize();
  Writer w{out, room};
  bool open = false;
  std::int64_t wordChars = 0;
  std::int64_t pos = 0;
  while (pos < n) {
    std::int64_t len = mime::charLengthAt(in + pos, n - pos, kind);
    std::int64_t width = 0;
    for (std::int64_t i = 0; i < len; ++i) width += qWidth(in[pos + i]);
    if (width > maxChars) {  // a character wider than a word: cut it anyway
      len = 1;
      width = qWidth(in[pos]);
    }
    if (open && wordChars + width > maxChars) {
      if (w.Left() < 3) break;
      w.Put("?= ");
      open = false;
    }
    if (!open) {
      if (w.Left() < c + 7) break;
      w.Put("=?");
      w.Put(cs);
      w.Put("?Q?");
      open = true;
      wordChars = 0;
    }
    if (w.Left() < width) break;
    for (std::int64_t i = 0; i < len; ++i) {
      const unsigned char b = in[pos + i];
      if (qWidth(b) == 1) {
        out[w.pos++] = static_cast<char>(b);
      } else {
        constexpr char kHex[] = "0123456789ABCDEF";
        const char esc[3] = {'=', kHex[b >> 4], kHex[b & 15]};
        w.Put(std::string_view(esc, 3));
      }
    }
    wordChars += width;
    pos += len;
  }
  if (open && w.Left() >= 2) w.Put("?=");
  return static_cast<std::int32_t>(w.pos);
}

std::int32_t CMimeEncodedWord::Decode(char* out, std::int32_t room) {
  charset.clear();
  if (!out || room <= 0) return 0;
  const std::string_view s(input ? input : "", static_cast<std::size_t>(InputSize()));
  const std::int64_t n = static_cast<std::int64_t>(s.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  std::int64_t o = 0;
  std::int64_t pos = 0;
  while (pos < n && o < room) {
    if (s.compare(static_cast<std::size_t>(pos), 2, "=?") == 0) {
      const std::int64_t q1 = find(s, "?", pos + 2);
      if (q1 >= 0 && q1 + 2 < n && s[q1 + 2] == '?') {
        const char letter = static_cast<char>(mime::asciiLower(bytes[q1 + 1]));
        const std::int64_t textStart = q1 + 3;
        std::int64_t textEnd = find(s, "?=", textStart);
        if (textEnd < 0) textEnd = n;
        const std::string_view name =
            s.substr(static_cast<std::size_t>(pos + 2), static_cast<std::size_t>(q1 - pos - 2));
        if (charset.empty()) charset = std::string(mime::usableCharset(name));
        if (letter == 'b' || letter == 'q') {
          const std::int64_t len = textEnd - textStart;
          if (letter == 'b') {
            mime::Base64Decoder decoder;
            o += decoder.Step(bytes + textStart, len, out + o, room - o);
          } else {
            mime::QpDecoder decoder(true);
            o += decoder.Step(bytes + textStart, len, out + o, room - o);
            decoder.Finish();
          }
          pos = std::min(n, textEnd + 2);
          continue;
        }
      }
    }
    // Plain text runs to the next "=?" after its first byte.
    std::int64_t end = find(s, "=?", pos + 1);
    if (end < 0) end = n;
    const std::string_view run = s.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(end - pos));
    // Blanks and line breaks between two encoded words are not part of the text.
    const bool dropped = pos > 0 && end < n && onlyLineBlanks(run);
    if (!dropped) {
      const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(run.size()), room - o);
      std::memcpy(out + o, run.data(), static_cast<std::size_t>(count));
      o += count;
    }
    pos = end;
  }
  return static_cast<std::int32_t>(o);
}
