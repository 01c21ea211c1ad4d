#pragma once

// Encoded words ("=?charset?B?...?=" and "=?charset?Q?...?=").
//
// Encoding turns the whole input into a run of encoded words of `charset`,
// separated by single blanks, each at most 75 characters long; the bytes are
// labelled with the charset, never converted.  A word never splits a
// character of UTF-8 or of the double-byte Chinese charsets.  An empty (or
// unusably long) charset copies the input unchanged.
//
// Decoding replaces every well-formed B or Q word by its bytes, drops the
// blanks and line breaks between two words, copies everything else unchanged
// and records in `charset` the charset of the first well-formed word.  In Q
// words "_" is a blank.

#include <cstdint>
#include <string>

#include "mail/mime/CMimeCodeBase.h"

class CMimeEncodedWord : public CMimeCodeBase {
 public:
  CMimeEncodedWord() = default;
  CMimeEncodedWord(std::string cs, char letter) : charset(std::move(cs)), encoding(letter) {}

  // The input length when the input or the charset is empty; otherwise
  // a + (c + 11) * (a / (64 - c) + 1), where c is the charset's length and a
  // the Base64 length without line breaks (B) or the quoted-printable
  // encoded length (Q).
  std::int32_t GetEncodedLength() const override;
  std::int32_t GetDecodedLength() const override;  // the input length
  std::int32_t Encode(char* out, std::int32_t room) override;
  std::int32_t Decode(char* out, std::int32_t room) override;

  // The two halves of Encode; `room` below c + 7 writes nothing.
  std::int32_t EncodeB(char* out, std::int32_t room);
  std::int32_t EncodeQ(char* out, std::int32_t room);

  std::string charset;
  char encoding = 'B';  // B or Q in either case; anything but B counts as Q
};
