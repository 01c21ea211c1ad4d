#pragma once

// Base64 transfer coding (the standard alphabet, "=" padding).
//
// Encoding writes CRLF after every 76 characters when `addLineBreaks` is set,
// and ends the output with CRLF whenever the last line holds a character.
// Decoding skips CR, LF and every other byte outside the alphabet (mail in
// the wild carries stray blanks and junk between lines) and stops at the
// first "=": nothing after a pad character is read.  The bits of an
// incomplete final group are dropped.
//
// Base64Encoder and Base64Decoder are the incremental engines: feed the
// input in any split, then Finish; the whole-buffer coder is a thin wrapper.

#include <cstdint>

#include "mail/mime/CMimeCodeBase.h"

namespace mime {

class Base64Encoder {
 public:
  explicit Base64Encoder(bool addLineBreaks) : addLineBreaks_(addLineBreaks) {}
  // Encodes `n` bytes; writes at most `room` bytes and stops when it is used
  // up.  Output that a taken byte produced but that did not fit is kept and
  // written first by the next call, so a caller that runs out of room can
  // continue with the unconsumed rest.  Returns bytes written; `*consumed`
  // (when given) receives the input bytes taken.
  std::int64_t Step(const unsigned char* in, std::int64_t n, char* out, std::int64_t room,
                    std::int64_t* consumed = nullptr);
  // Writes the final partial group, its padding and the last CRLF; what does
  // not fit the room is left out.
  std::int64_t Finish(char* out, std::int64_t room);

 private:
  void Data(char c);
  std::int64_t Flush(char* out, std::int64_t room);

  bool addLineBreaks_;
  int phase_ = 0;        // bytes of the current group already taken (0..2)
  unsigned carry_ = 0;   // bits of the current group not yet written
  int lineCount_ = 0;    // data characters on the current output line
  char queue_[16] = {};  // output of the last byte that did not fit yet
  int queued_ = 0;
  int flushed_ = 0;
};

class Base64Decoder {
 public:
  // Decodes `n` bytes into at most `room` bytes; returns bytes written.
  std::int64_t Step(const unsigned char* in, std::int64_t n, char* out, std::int64_t room);
  // True once a "=" was met or the room ran out: later input is ignored.
  bool Stopped() const { return stopped_; }

 private:
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;
  bool stopped_ = false;
};

// Upper bounds, computed in 64 bits.
std::int64_t base64EncodedLength(std::int64_t n, bool addLineBreaks);
std::int64_t base64DecodedLength(std::int64_t n);

}  // namespace mime

class CMimeCodeBase64 : public CMimeCodeBase {
 public:
  CMimeCodeBase64() = default;
  explicit CMimeCodeBase64(bool lineBreaks) : addLineBreaks(lineBreaks) {}

  // E = (n + 2) / 3 * 4; with line breaks E + (E / 76 + 1) * 2.
  std::int32_t GetEncodedLength() const override;
  // n * 3 / 4 + 2.
  std::int32_t GetDecodedLength() const override;
  std::int32_t Encode(char* out, std::int32_t room) override;
  std::int32_t Decode(char* out, std::int32_t room) override;

  bool addLineBreaks = true;
};
