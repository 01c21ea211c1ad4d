#include "mail/mime/CMimeCodeQP.h"

#include <cstring>

#include "mail/mime/QpKernels.h"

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

}  // namespace

std::int64_t qpEncodedLength(const unsigned char* in, std::int64_t n) {
  const std::int64_t b = n + 2 * qp_kernels::countOthers(in, n);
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
        if (!underscoreIsBlank_ && qp_kernels::runFits(n - i, room - o)) {
          const std::int64_t from = i;
          i = qp_kernels::decodePlainRun(in, n, i, out, room, o);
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
        if (qp_kernels::isHex(c)) {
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
        if (qp_kernels::isHex(c)) {
          put(static_cast<unsigned char>(qp_kernels::kHexValue[digit_] << 4 | qp_kernels::kHexValue[c]));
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
