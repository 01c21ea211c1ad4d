#pragma once

#include "transfer/checksum/TCRCBase.h"
#include "transfer/checksum/TMD5Checksum.h"
#include "transfer/checksum/TSHA1Checksum.h"

// MD5 and SHA-1 over the same bytes, reported together: the 48-character
// Base64 text (standard alphabet, no padding, no line break) of the 16-byte
// MD5 digest followed by the 20-byte SHA-1 digest.  This is the check value
// "crc2" of network-folder uploads.  Every operation but `result` goes to
// both members, the SHA-1 one first, so the quirks of each (finish once,
// what reset keeps) show through.
class TQvxChecksum final : public TCRCBase {
 public:
  std::uint64_t update(const void* data, std::uint64_t size) override;
  int finish() override;
  void reset() override;
  std::string result() const override;

 private:
  TSHA1Checksum sha1_;
  TMD5Checksum md5_;
};
