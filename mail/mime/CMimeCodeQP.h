#pragma once

// Quoted-printable transfer coding.
//
// Encoding escapes controls, "=", bytes of 128 and above, a blank that ends
// the input or stands before CR, and a dot alone on a line (after the first
// line); it keeps every encoded line within 75 characters before the "=" of
// a soft break, breaking after the last blank of the line when there is one.
// CR and LF pass unchanged and start a new line.
//
// Decoding: "=" and an upper-case hex digit take the next byte as the low
// digit; "=" and two hex digits of which the first is lower-case ("=e9", as
// some mailers write) are an escape too; "=" CR LF is a soft break; "="
// before any other byte gives that byte.  An "=" with fewer than two bytes
// after it at the end of the input gives nothing.
//
// QpDecoder is the incremental decoder (any split of the input, then Finish);
// with `underscoreIsBlank` it decodes the Q form of encoded words, where "_"
// stands for a blank.

#include <cstdint>

#include "mail/mime/CMimeCodeBase.h"

namespace mime {

class QpDecoder {
 public:
  explicit QpDecoder(bool underscoreIsBlank = false) : underscoreIsBlank_(underscoreIsBlank) {}
  // Decodes `n` bytes into at most `room` bytes; returns bytes written.
  // Decoding ends for good when the room is used up.
  std::int64_t Step(const unsigned char* in, std::int64_t n, char* out, std::int64_t room);
  // Ends the input: an "=" still waiting for its two bytes gives nothing.
  void Finish() { state_ = kPlain; }

 private:
  enum State { kPlain, kAfterEquals, kAfterEqualsByte };
  bool underscoreIsBlank_;
  State state_ = kPlain;
  unsigned char first_ = 0;  // the byte after "=" while waiting for the next
  bool stopped_ = false;
};

// b + (b / 74) * 6, where b is n plus 2 for every byte that is not an ASCII
// letter or digit; computed in 64 bits.
std::int64_t qpEncodedLength(const unsigned char* in, std::int64_t n);

}  // namespace mime

class CMimeCodeQP : public CMimeCodeBase {
 public:
  std::int32_t GetEncodedLength() const override;
  std::int32_t Encode(char* out, std::int32_t room) override;
  std::int32_t Decode(char* out, std::int32_t room) override;
};
