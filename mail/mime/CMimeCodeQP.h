#pragma once

// Quoted-printable transfer coding.
//
// Encoding escapes controls, "=", bytes of 128 and above, a blank that ends
// the input or stands before CR, and a dot alone on a line (after the first
// line); it keeps every encoded line within 75 characters before the "=" of
// a soft break, breaking after the last blank of the line when there is one.
// CR and LF pass unchanged and start a new line.
//
// Decoding: "=" and two hex digits (either letter case) is a byte; "=" CR
// LF, "=" LF and "=" followed by blanks and then the line break are soft
// breaks (transports add blanks at line ends).  Any other "=" is no escape:
// it stays as it is, with what follows it ("=8" at a line end, "=s", "=!"
// keep their bytes and the line break).  A lone "=" at the end of the input
// is a soft break whose line break went with the delimiter that follows
// the content, and gives nothing.
//
// QpDecoder is the incremental decoder (any split of the input, then Finish);
// with `underscoreIsBlank` it decodes the Q form of encoded words, where "_"
// stands for a blank.

#include <cstdint>
#include <string>

#include "mail/mime/CMimeCodeBase.h"

namespace mime {

class QpDecoder {
 public:
  explicit QpDecoder(bool underscoreIsBlank = false) : underscoreIsBlank_(underscoreIsBlank) {}
  // Decodes `n` bytes into at most `room` bytes; returns bytes written.
  // Decoding ends for good when the room is used up.
  std::int64_t Step(const unsigned char* in, std::int64_t n, char* out, std::int64_t room);
  // Ends the input and writes what an unfinished "=" leaves: a lone "=" is
  // a soft break and gives nothing; "=" and what followed it (one hex
  // digit, blanks, a CR) stay as they are.  Returns bytes written.
  std::int64_t Finish(char* out, std::int64_t room);

 private:
  enum State { kPlain, kAfterEquals, kAfterHexDigit, kAfterBlanks, kAfterCr };
  // Blanks held after "=" while waiting for the line break that makes them
  // a soft break; a run longer than any mail line is plain text.
  static constexpr std::size_t kMaxHeldBlanks = 998;
  // Writes "=" and the held bytes as they came, as far as the room goes.
  void Release(char* out, std::int64_t room, std::int64_t& o);

  bool underscoreIsBlank_;
  State state_ = kPlain;
  unsigned char digit_ = 0;  // the hex digit after "=" while waiting for the next
  std::string held_;         // the blanks (and CR) after "=" not yet known to be a soft break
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
