#pragma once

// The x-uuencode transfer coding, as older mail programs attach files: a
// "begin" line with the file's mode and name, lines that each begin with a
// character counting their bytes, then "end".
//
// Decoding reads the data from the first "begin <octal mode>" line to the
// "end" line (or an empty line, or the end of the input: what was decoded
// stays); lines before "begin" are not part of it.  Text without a "begin"
// line is no uuencoded data and is given back as it is, so nothing is lost.
// A data line shorter than its count asks for reads its missing characters
// as zero (encoders drop trailing blanks, which stand for zero bits).
//
// Encoding writes "begin 644 ", the file name (control bytes made "_"),
// lines of at most 45 bytes each, a "`" line and "end", every line ended
// by CR LF.

#include <cstdint>
#include <string>
#include <string_view>

#include "mail/mime/CMimeCodeBase.h"

class CMimeCodeUU : public CMimeCodeBase {
 public:
  // The exact length Encode writes.
  std::int32_t GetEncodedLength() const override;
  // The exact length Decode writes: the sum of the data lines' counts (a
  // line cut short still stands for all of its count, so the data can be
  // far longer than its text), or the input length without a "begin" line.
  std::int32_t GetDecodedLength() const override;
  // Writes nothing into less room than GetEncodedLength: cut data would
  // decode to other bytes.
  std::int32_t Encode(char* out, std::int32_t room) override;
  std::int32_t Decode(char* out, std::int32_t room) override;

  // The name the "begin" line gives the data when encoding.
  std::string fileName = "attachment";

 private:
  std::string_view Text() const;
};
