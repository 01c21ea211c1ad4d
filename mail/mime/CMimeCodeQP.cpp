#include "mail/mime/CMimeCodeQP.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mail/mime/MimeChar.h"
#include "platform/base/AsciiText.h"

namespace mime {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// A soft break is due when the line count plus the next byte's width would
// reach this.
constexpr int kLineLimit = 76;

bool isBlankByte(unsigned char c) { return c == ' ' || c == '\t'; }

// The width a byte takes in the output: 1 written as it is, 3 escaped.
bool mustEscape(const unsigned char* in, std::int64_t n, std::int64_t i) {
  const unsigned char c = in[i];
  if (isBlankByte(c)) return i + 1 == n || in[i + 1] == '\r';
  if (c == '.') {
    // A dot alone on a line reads as the end of data to some mail servers.
    return i >= 2 && in[i - 2] == '\r' && in[i - 1] == '\n' && i + 2 < n && in[i + 1] == '\r' &&
           in[i + 2] == '\n';
  }
  return c < '!' || c > '~' || c == '=';
}

// Output with a cursor; every write checks the room first.
struct Out {
  char* p;
  std::int64_t room;
  std::int64_t pos = 0;
  bool Fits(std::int64_t n) const { return room - pos >= n; }
  void SoftBreak() {
    std::memcpy(p + pos, "=\r\n", 3);
    pos += 3;
  }
};

// The value of a hex digit in either letter case, or kNotHex.
constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> buildHexValues() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int value = base::hexValue(c);
    t[static_cast<std::size_t>(c)] = value < 0 ? kNotHex : static_cast<std::uint8_t>(value);
  }
  return t;
}

constexpr auto kHexValue = buildHexValues();

bool isHex(unsigned char c) { return kHexValue[c] != kNotHex; }

// The high digit of the escape "=" `first` `second`, or kNotHex when the
// three bytes are no escape: both must be hex digits.
unsigned escapeHigh(unsigned char first, unsigned char second) {
  return isHex(second) ? kHexValue[first] : kNotHex;
}

// Bit k set when p[k] is "=", for the 64 bytes at `p`.
std::uint64_t equalsMask(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i equals = _mm_set1_epi8('=');
  std::uint64_t mask = 0;
  for (int k = 0; k < 64; k += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, equals))))
            << k;
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= static_cast<std::uint64_t>(p[k] == '=') << k;
  return mask;
#endif
}

// Copies `count` bytes 16 at a time: up to 15 bytes past them are read, and
// written as scratch.
constexpr std::int64_t kRunSpill = 15;

void copyRun(char* out, const unsigned char* in, std::int64_t count) {
  for (std::int64_t k = 0; k < count; k += 16) std::memcpy(out + k, in + k, 16);
}

// Copies plain bytes and decodes whole escapes (see escapeHigh, and the soft
// break "=" CR LF) from in[i] on, 64 input bytes at a time while both sides
// hold a window and the spill of a run copy that ends at its last byte.
// Any other "=", and the last bytes, are left to the byte-wise decoder.
// Gives the new input position; `o` moves with the output.
//
// The escapes of a window are found from one bit mask of its "=" bytes, so
// that moving from one escape to the next is a few bit operations, not a
// fresh scan that waits on the previous escape.  Runs are copied in blocks
// of 16 bytes; the bytes written past a run are overwritten by what follows,
// inside the room.
std::int64_t decodePlainRun(const unsigned char* in, std::int64_t n, std::int64_t i, char* out,
                            std::int64_t room, std::int64_t& o) {
  constexpr std::int64_t kWindow = 64;
  // An escape at the window's last byte reads two bytes past it; the spill
  // of a run copy reaches further.
  constexpr std::int64_t kBeyond = std::max<std::int64_t>(2, kRunSpill);
  while (n - i >= kWindow + kBeyond && room - o >= kWindow + kRunSpill) {
    std::uint64_t mask = equalsMask(in + i);
    std::int64_t next = i;  // the first input byte not yet decoded
    while (mask) {
      const int at = std::countr_zero(mask);
      const std::int64_t equals = i + at;
      copyRun(out + o, in + next, equals - next);
      o += equals - next;
      const unsigned char first = in[equals + 1], second = in[equals + 2];
      const unsigned high = escapeHigh(first, second);
      const bool softBreak = first == '\r' && second == '\n';
      if (high == kNotHex && !softBreak) return equals;
      out[o] = static_cast<char>(high << 4 | (kHexValue[second] & 0x0F));
      o += high != kNotHex;
      next = equals + 3;
      // The two bytes after the "=" belong to it, even when one is an "=".
      mask &= ~(std::uint64_t{7} << at);
    }
    if (next < i + kWindow) {
      copyRun(out + o, in + next, i + kWindow - next);
      o += i + kWindow - next;
      next = i + kWindow;
    }
    i = next;
  }
  return i;
}

}  // namespace

std::int64_t qpEncodedLength(const unsigned char* in, std::int64_t n) {
  std::int64_t others = 0;  // bytes that are not ASCII letters or digits
  std::int64_t i = 0;
#if defined(__SSE2__)
  // Stores size their buffers with this and the coder checks it again, so
  // it runs over every content twice per store: 16 bytes at a time, each
  // range test done as min(x, last) == x on the byte moved to the range's
  // start.
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i digit0 = _mm_set1_epi8('0'), digitRange = _mm_set1_epi8(9);
  const __m128i letterA = _mm_set1_epi8('a'), letterRange = _mm_set1_epi8(25);
  for (; n - i >= 16; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i digit = _mm_sub_epi8(c, digit0);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, caseBit), letterA);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, digitRange), digit);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, letterRange), letter);
    others += 16 - std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter))));
  }
#endif
  for (; i < n; ++i) others += !isAlnum(in[i]);
  const std::int64_t b = n + 2 * others;
  return b + (b / 74) * 6;
}

std::int64_t QpDecoder::Step(const unsigned char* in, std::int64_t n, char* out, std::int64_t room) {
  if (stopped_ || room <= 0) return 0;
  std::int64_t o = 0;
  auto put = [&](unsigned char c) {
    out[o++] = static_cast<char>(c);
    if (o == room) stopped_ = true;
  };
  std::int64_t i = 0;
  // A byte that ends a sequence after "=" without making it an escape or a
  // soft break is not consumed: it is read afresh in the plain state.
  while (i < n && !stopped_) {
    const unsigned char c = in[i];
    switch (state_) {
      case kPlain:
        if (!underscoreIsBlank_) {
          const std::int64_t from = i;
          i = decodePlainRun(in, n, i, out, room, o);
          if (o == room) stopped_ = true;
          if (i != from) break;
        }
        ++i;
        if (c == '=') {
          state_ = kAfterEquals;
        } else {
          put(c == '_' && underscoreIsBlank_ ? ' ' : c);
        }
        break;
      case kAfterEquals:
        if (isHex(c)) {
          digit_ = c;
          state_ = kAfterHexDigit;
          ++i;
        } else if (c == '\n') {
          state_ = kPlain;  // soft line break: nothing
          ++i;
        } else if (c == '\r') {
          held_.assign(1, '\r');
          state_ = kAfterCr;
          ++i;
        } else if (isBlankByte(c)) {
          held_.assign(1, static_cast<char>(c));
          state_ = kAfterBlanks;
          ++i;
        } else {
          state_ = kPlain;
          put('=');
        }
        break;
      case kAfterHexDigit:
        state_ = kPlain;
        if (isHex(c)) {
          put(static_cast<unsigned char>(kHexValue[digit_] << 4 | kHexValue[c]));
          ++i;
        } else {
          put('=');
          if (!stopped_) put(digit_);
        }
        break;
      case kAfterBlanks:
        if (isBlankByte(c) && held_.size() < kMaxHeldBlanks) {
          held_ += static_cast<char>(c);
          ++i;
        } else if (c == '\r') {
          held_ += '\r';
          state_ = kAfterCr;
          ++i;
        } else if (c == '\n') {
          held_.clear();
          state_ = kPlain;
          ++i;
        } else {
          state_ = kPlain;
          Release(out, room, o);
        }
        break;
      case kAfterCr:
        state_ = kPlain;
        if (c == '\n') {
          held_.clear();
          ++i;
        } else {
          Release(out, room, o);
        }
        break;
    }
  }
  return o;
}

void QpDecoder::Release(char* out, std::int64_t room, std::int64_t& o) {
  const std::string bytes = "=" + held_;
  held_.clear();
  for (const char c : bytes) {
    if (o == room) break;
    out[o++] = c;
  }
  if (o == room) stopped_ = true;
}

std::int64_t QpDecoder::Finish(char* out, std::int64_t room) {
  const State state = state_;
  state_ = kPlain;
  if (state == kAfterHexDigit) held_.assign(1, static_cast<char>(digit_));
  std::int64_t o = 0;
  if (state != kPlain && state != kAfterEquals && !stopped_ && out) Release(out, room, o);
  held_.clear();
  return o;
}

}  // namespace mime

std::int32_t CMimeCodeQP::GetEncodedLength() const {
  return mime::toLength(mime::qpEncodedLength(Bytes(), InputSize()));
}

std::int32_t CMimeCodeQP::Encode(char* outBuf, std::int32_t room) {
  // The length is at most 3n plus a tenth: below 4n it needs no count.
  if (static_cast<std::int64_t>(InputSize()) * 4 > INT32_MAX && GetEncodedLength() < 0) return mime::kFailed;
  if (!outBuf || room <= 0) return 0;
  const unsigned char* in = Bytes();
  const std::int64_t n = InputSize();
  mime::Out out{outBuf, room};
  int lineCount = 0;
  std::int64_t breakPos = -1;  // output offset just after the line's last blank
  for (std::int64_t i = 0; i < n; ++i) {
    const unsigned char c = in[i];
    if (c == '\r' || c == '\n') {
      if (!out.Fits(1)) break;
      outBuf[out.pos++] = static_cast<char>(c);
      lineCount = 0;
      breakPos = -1;
      continue;
    }
    const bool escaped = mime::mustEscape(in, n, i);
    const int width = escaped ? 3 : 1;
    if (lineCount + width >= mime::kLineLimit) {
      if (!out.Fits(3)) break;
      if (breakPos >= 0) {
        // Move what follows the blank behind the break: it starts the new line.
        const std::int64_t moved = out.pos - breakPos;
        std::memmove(outBuf + breakPos + 3, outBuf + breakPos, static_cast<std::size_t>(moved));
        std::memcpy(outBuf + breakPos, "=\r\n", 3);
        out.pos += 3;
        lineCount = static_cast<int>(moved);
        breakPos = -1;
      } else {
        out.SoftBreak();
        lineCount = 0;
      }
      // The moved text alone can leave no room for this byte on its line.
      if (lineCount + width >= mime::kLineLimit) {
        if (!out.Fits(3)) break;
        out.SoftBreak();
        lineCount = 0;
      }
    }
    if (!out.Fits(width)) break;
    if (escaped) {
      outBuf[out.pos++] = '=';
      outBuf[out.pos++] = mime::kHex[c >> 4];
      outBuf[out.pos++] = mime::kHex[c & 15];
    } else {
      outBuf[out.pos++] = static_cast<char>(c);
      if (mime::isBlankByte(c) && lineCount >= 1) breakPos = out.pos;
    }
    lineCount += width;
  }
  return static_cast<std::int32_t>(out.pos);
}

std::int32_t CMimeCodeQP::Decode(char* out, std::int32_t room) {
  if (!out || room <= 0) return 0;
  mime::QpDecoder decoder;
  const std::int64_t written = decoder.Step(Bytes(), InputSize(), out, room);
  return static_cast<std::int32_t>(written + decoder.Finish(out + written, room - written));
}
