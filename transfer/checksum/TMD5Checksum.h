#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "transfer/checksum/BlockHash.h"

// The MD5 compression function of RFC 1321 and its constants.
struct Md5Algorithm {
  using State = std::array<std::uint32_t, 4>;
  static constexpr State kInitialState = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  static constexpr std::endian kByteOrder = std::endian::little;
  static void transform(State& state, const std::uint8_t* data, std::size_t blocks);
};

// MD5 as RFC 1321 publishes it; the result is 32 lower-case hexadecimal
// digits of the digest, all zeros on a new object.  `reset` keeps the digest
// of the last finish, unlike SHA-1.
class TMD5Checksum final : public BlockHashChecksum<Md5Algorithm> {
 public:
  void reset() override { restart(); }
};
