#include "mail/mime/CMimeCodeUU.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/base/AsciiText.h"

namespace {

constexpr std::int64_t kBytesPerLine = 45;
constexpr std::string_view kEnd = "`\r\nend\r\n";

// The six bits a character stands for; "`" and a blank both stand for 0.
unsigned valueOf(unsigned char c) { return (c - 32u) & 63u; }

char characterOf(unsigned v) { return v == 0 ? '`' : static_cast<char>(32 + v); }

std::string beginLine(const std::string& fileName) {
  std::string name = fileName.empty() ? "attachment" : fileName;
  std::replace_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
                  '_');
  return "begin 644 " + name + "\r\n";
}

// The lines of [p, end): each without its line break (LF, with a CR before it).
struct Lines {
  const char* p;
  const char* end;
  bool Next(std::string_view& line) {
    if (p >= end) return false;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = lf ? lf : end;
    line = std::string_view(p, static_cast<std::size_t>(stop - p));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    p = lf ? lf + 1 : end;
    return true;
  }
};

bool isBeginLine(std::string_view line) {
  if (!line.starts_with("begin ")) return false;
  line.remove_prefix(6);
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '7') ++digits;
  return digits > 0 && (digits == line.size() || line[digits] == ' ');
}

bool isEndLine(std::string_view line) {
  while (!line.empty() && base::isSpaceOrTab(line.back())) line.remove_suffix(1);
  return line == "end";
}

// The bytes a data line stands for: its first character's count, whatever
// the characters after it (missing ones are zero bits).
std::int64_t countOf(std::string_view line) { return valueOf(static_cast<unsigned char>(line[0])); }

// Calls `onLine` with each data line: the lines after the first "begin"
// line, up to the "end" line, an empty line or the end of the text.  An
// `onLine` that answers false ends the walk.  False when there is no
// "begin" line.
template <class OnLine>
bool forEachDataLine(std::string_view text, OnLine onLine) {
  Lines lines{text.data(), text.data() + text.size()};
  std::string_view line;
  bool begun = false;
  while (!begun && lines.Next(line)) begun = isBeginLine(line);
  if (!begun) return false;
  while (lines.Next(line) && !line.empty() && !isEndLine(line)) {
    if (!onLine(line)) break;
  }
  return true;
}

}  // namespace

std::int32_t CMimeCodeUU::GetEncodedLength() const {
  const std::int64_t n = InputSize();
  const std::int64_t full = n / kBytesPerLine, rest = n % kBytesPerLine;
  const std::int64_t lines = full * (1 + 60 + 2) + (rest ? 1 + (rest + 2) / 3 * 4 + 2 : 0);
  return mime::toLength(static_cast<std::int64_t>(beginLine(fileName).size()) + lines +
                        static_cast<std::int64_t>(kEnd.size()));
}

std::int32_t CMimeCodeUU::Encode(char* out, std::int32_t room) {
  const std::int32_t length = GetEncodedLength();
  if (length < 0) return mime::kFailed;
  // Cut data would decode to other bytes: less room than the whole writes nothing.
  if (!out || room < length) return 0;
  const std::string begin = beginLine(fileName);
  char* at = std::copy(begin.begin(), begin.end(), out);
  const unsigned char* in = Bytes();
  const std::int64_t n = InputSize();
  for (std::int64_t line = 0; line < n; line += kBytesPerLine) {
    const std::int64_t count = std::min(kBytesPerLine, n - line);
    *at++ = characterOf(static_cast<unsigned>(count));
    for (std::int64_t i = 0; i < count; i += 3) {
      const auto byte = [&](std::int64_t k) { return i + k < count ? in[line + i + k] : 0u; };
      const unsigned group = byte(0) << 16 | byte(1) << 8 | byte(2);
      for (int shift = 18; shift >= 0; shift -= 6) *at++ = characterOf(group >> shift & 63u);
    }
    *at++ = '\r';
    *at++ = '\n';
  }
  at = std::copy(kEnd.begin(), kEnd.end(), at);
  return static_cast<std::int32_t>(at - out);
}

std::string_view CMimeCodeUU::Text() const {
  return std::string_view(input ? input : "", static_cast<std::size_t>(InputSize()));
}

std::int32_t CMimeCodeUU::GetDecodedLength() const {
  std::int64_t total = 0;
  const bool uuencoded = forEachDataLine(Text(), [&](std::string_view line) {
    total += countOf(line);
    return true;
  });
  return uuencoded ? mime::toLength(total) : InputSize();
}

std::int32_t CMimeCodeUU::Decode(char* out, std::int32_t room) {
  if (!out || room <= 0) return 0;
  std::int64_t o = 0;
  const bool uuencoded = forEachDataLine(Text(), [&](std::string_view line) {
    const std::int64_t count = countOf(line);
    const auto digit = [&](std::size_t k) {
      return k < line.size() ? valueOf(static_cast<unsigned char>(line[k])) : 0u;
    };
    for (std::int64_t i = 0; i < count; i += 3) {
      const std::size_t k = 1 + static_cast<std::size_t>(i / 3 * 4);
      const unsigned group = digit(k) << 18 | digit(k + 1) << 12 | digit(k + 2) << 6 | digit(k + 3);
      for (std::int64_t b = 0; b < 3 && i + b < count; ++b) {
        if (o == room) return false;
        out[o++] = static_cast<char>(group >> (16 - 8 * b) & 0xFF);
      }
    }
    return true;
  });
  if (!uuencoded) return CMimeCodeBase::Decode(out, room);
  return static_cast<std::int32_t>(o);
}
