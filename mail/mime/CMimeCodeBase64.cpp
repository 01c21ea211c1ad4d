#include "mail/mime/CMimeCodeBase64.h"

#include <algorithm>
#include <array>

#include "mail/mime/Base64Groups.h"

namespace mime {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;

enum : std::uint8_t { kSkip = 64, kStop = 65 };

constexpr std::array<std::uint8_t, 256> buildDecodeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kSkip;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = kStop;
  return t;
}

constexpr std::array<std::uint8_t, 256> kDecode = buildDecodeTable();

}  // namespace

std::int64_t base64EncodedLength(std::int64_t n, bool addLineBreaks) {
  if (n <= 0) n = 0;
  const std::int64_t e = (n + 2) / 3 * 4;
  return addLineBreaks ? e + (e / kLineLength + 1) * 2 : e;
}

std::int64_t base64DecodedLength(std::int64_t n) { return (n <= 0 ? 0 : n) * 3 / 4 + 2; }

// A data character, then the line break it completes.
void Base64Encoder::Data(char c) {
  queue_[queued_++] = c;
  if (addLineBreaks_ && ++lineCount_ == kLineLength) {
    lineCount_ = 0;
    queue_[queued_++] = '\r';
    queue_[queued_++] = '\n';
  }
}

std::int64_t Base64Encoder::Flush(char* out, std::int64_t room) {
  std::int64_t n = 0;
  while (flushed_ < queued_ && n < room) out[n++] = queue_[flushed_++];
  if (flushed_ == queued_) queued_ = flushed_ = 0;
  return n;
}

std::int64_t Base64Encoder::Step(const unsigned char* in, std::int64_t n, char* out, std::int64_t room,
                                 std::int64_t* consumed) {
  if (room < 0) room = 0;
  std::int64_t written = Flush(out, room);
  std::int64_t i = 0;
  // Whole groups go straight to the output while it has room for one and
  // the line break it may complete.  Between groups a line holds a multiple
  // of four characters, so a break can only follow a group's last one.
  if (queued_ == 0 && phase_ == 0) {
    for (;;) {
      const std::int64_t lineGroups = addLineBreaks_ ? (kLineLength - lineCount_) / 4 : n;
      const std::int64_t run = std::min({lineGroups, (n - i) / 3, (room - written - 2) / 4});
      if (run <= 0) break;
      base64groups::encode(in + i, static_cast<std::size_t>(run), out + written);
      i += 3 * run;
      written += 4 * run;
      if (addLineBreaks_ && (lineCount_ += static_cast<int>(4 * run)) == kLineLength) {
        out[written++] = '\r';
        out[written++] = '\n';
        lineCount_ = 0;
      }
    }
  }
  // One character after the first byte of a group, one after the second,
  // two after the third.
  for (; i < n && queued_ == 0; ++i) {
    const unsigned b = in[i];
    if (phase_ == 0) {
      Data(kAlphabet[b >> 2]);
      carry_ = (b & 3) << 4;
    } else if (phase_ == 1) {
      Data(kAlphabet[carry_ | (b >> 4)]);
      carry_ = (b & 15) << 2;
    } else {
      Data(kAlphabet[carry_ | (b >> 6)]);
      Data(kAlphabet[b & 63]);
    }
    phase_ = (phase_ + 1) % 3;
    written += Flush(out + written, room - written);
  }
  if (consumed) *consumed = i;
  return written;
}

std::int64_t Base64Encoder::Finish(char* out, std::int64_t room) {
  if (room < 0) room = 0;
  if (phase_ != 0) {
    Data(kAlphabet[carry_]);
    // Pad characters do not count toward the line length.
    for (int pads = phase_ == 1 ? 2 : 1; pads > 0; --pads) queue_[queued_++] = '=';
    phase_ = 0;
  }
  if (addLineBreaks_ && lineCount_ > 0) {
    queue_[queued_++] = '\r';
    queue_[queued_++] = '\n';
    lineCount_ = 0;
  }
  const std::int64_t written = Flush(out, room);
  queued_ = flushed_ = 0;
  return written;
}

std::int64_t Base64Decoder::Step(const unsigned char* in, std::int64_t n, char* out, std::int64_t room) {
  if (stopped_ || room <= 0) return 0;
  char* o = out;
  char* const end = out + room;
  std::int64_t i = 0;
  while (i < n) {
    // Whole groups of four alphabet characters, and the CRLF between lines,
    // while the room cannot run out inside a group (each is written as
    // four bytes); anything else goes through the byte-wise path below.
    if (bitCount_ == 0) {
      for (;;) {
        const std::int64_t fit = (end - o - 1) / 3;
        if (fit > 0) {
          const std::size_t groups =
              base64groups::decode(in + i, static_cast<std::size_t>(std::min(n - i, 4 * fit)), o);
          i += static_cast<std::int64_t>(4 * groups);
          o += 3 * groups;
        }
        if (i + 2 > n || in[i] != '\r' || in[i + 1] != '\n') break;
        i += 2;
      }
      if (i >= n) break;
    }
    const std::uint8_t v = kDecode[in[i++]];
    if (v == kSkip) continue;
    if (v == kStop) {
      stopped_ = true;
      break;
    }
    bits_ = (bits_ << 6) | v;
    bitCount_ += 6;
    if (bitCount_ >= 8) {
      bitCount_ -= 8;
      *o++ = static_cast<char>((bits_ >> bitCount_) & 0xFF);
      if (o == end) {
        stopped_ = true;
        break;
      }
    }
  }
  return o - out;
}

}  // namespace mime

std::int32_t CMimeCodeBase64::GetEncodedLength() const {
  return mime::toLength(mime::base64EncodedLength(InputSize(), addLineBreaks));
}

std::int32_t CMimeCodeBase64::GetDecodedLength() const {
  return mime::toLength(mime::base64DecodedLength(InputSize()));
}

std::int32_t CMimeCodeBase64::Encode(char* out, std::int32_t room) {
  if (GetEncodedLength() < 0) return mime::kFailed;
  if (!out || room <= 0) return 0;
  mime::Base64Encoder encoder(addLineBreaks);
  std::int64_t consumed = 0;
  std::int64_t written = encoder.Step(Bytes(), InputSize(), out, room, &consumed);
  if (consumed == InputSize()) written += encoder.Finish(out + written, room - written);
  return static_cast<std::int32_t>(written);
}

std::int32_t CMimeCodeBase64::Decode(char* out, std::int32_t room) {
  if (!out || room <= 0) return 0;
  mime::Base64Decoder decoder;
  return static_cast<std::int32_t>(decoder.Step(Bytes(), InputSize(), out, room));
}
