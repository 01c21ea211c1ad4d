#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "transfer/checksum/BlockHash.h"
#include "transfer/checksum/ChecksumKernels.h"

// The SHA-1 compression function of FIPS 180 (on the SHA extensions where the
// processor has them) and its initial state.
struct Sha1Algorithm {
  using State = checksum_kernels::Sha1State;
  static constexpr State kInitialState = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                          0xC3D2E1F0u};
  static constexpr std::endian kByteOrder = std::endian::big;
  static void transform(State& state, const std::uint8_t* data, std::size_t blocks) {
    checksum_kernels::sha1Blocks(state, data, blocks);
  }
};

// SHA-1 as FIPS 180 publishes it; the result is 40 lower-case hexadecimal
// digits of the digest, all zeros on a new object.  `reset` zeroes the digest
// too, unlike MD5.
class TSHA1Checksum final : public BlockHashChecksum<Sha1Algorithm> {
 public:
  void reset() override {
    restart();
    clearDigest();
  }
};
