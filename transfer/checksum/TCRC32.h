#pragma once

#include <cstdint>
#include <string>

#include "transfer/checksum/TCRCBase.h"

// A CRC-32 register (reflected polynomial 0xEDB88320, zlib's table) that
// starts at 0xFFFFFFFF and is never complemented: its result is the raw
// register in unsigned decimal, 4294967295 before any byte.  That is the bit
// inverse of the standard CRC-32 (873187033 for "123456789" against the
// standard 0xCBF43926).  There is no finished state: `finish` does nothing and
// `result` shows the register at any time.
class TCRC32 final : public TCRCBase {
 public:
  std::uint64_t update(const void* data, std::uint64_t size) override;
  int finish() override;
  void reset() override;
  std::string result() const override;

  std::uint32_t value() const { return register_; }

 private:
  std::uint32_t register_ = 0xFFFFFFFFu;
};

// The upload's own crc: the same register and byte step as TCRC32, but
// reported as the standard CRC-32 (the complemented register) read as a signed
// 32-bit number, the form the upload server compares: "-873187034" for
// "123456789", "0" for no bytes.  Not a TCRCBase: nothing chooses it by number.
class StandardCrc32 {
 public:
  void update(const void* data, std::uint64_t size);
  // As update over `length` bytes whose own register, started from zero, is
  // `pieceRegister`: pieces checksummed apart join up in file order.
  void append(std::uint32_t pieceRegister, std::uint64_t length);
  std::uint32_t value() const { return ~register_; }
  std::string signedText() const;

 private:
  std::uint32_t register_ = 0xFFFFFFFFu;
};

// Advances a raw CRC-32 register over `size` bytes (any size, no complement).
std::uint32_t crc32Register(std::uint32_t reg, const void* data, std::uint64_t size);
