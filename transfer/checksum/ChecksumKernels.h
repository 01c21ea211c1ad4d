#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The inner loops of the checksum classes, each in a portable form and, where
// the processor has instructions for it, an accelerated form chosen at run
// time.  The classes call the dispatching entry points; tests call both forms
// directly and can force the portable one behind the classes.
namespace checksum_kernels {

// The reflected CRC-32 polynomial of ISO 3309 and ITU-T V.42 (zlib's).
inline constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;

// Entry n is n taken through eight one-bit right shifts, each followed by an
// exclusive-or with the polynomial when the bit shifted out was 1.
constexpr std::array<std::uint32_t, 256> makeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int round = 0; round < 8; ++round) c = (c & 1u) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    table[n] = c;
  }
  return table;
}
inline constexpr std::array<std::uint32_t, 256> kCrc32Table = makeCrc32Table();

// One CRC-32 register step per byte: register := table[(register ^ byte) &
// 0xFF] ^ (register >> 8).  No complement before or after: callers keep the
// raw register.  All forms give the same register for the same bytes.
std::uint32_t crc32Update(std::uint32_t reg, const std::uint8_t* data, std::size_t size);
std::uint32_t crc32Portable(std::uint32_t reg, const std::uint8_t* data, std::size_t size);
// Only valid where cpuHasPclmul() is true.
std::uint32_t crc32Pclmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size);

// The SHA-1 compression function of FIPS 180 over `blocks` whole 64-byte
// blocks.
using Sha1State = std::array<std::uint32_t, 5>;
void sha1Blocks(Sha1State& state, const std::uint8_t* data, std::size_t blocks);
void sha1Portable(Sha1State& state, const std::uint8_t* data, std::size_t blocks);
// Only valid where cpuHasShaNi() is true.
void sha1ShaNi(Sha1State& state, const std::uint8_t* data, std::size_t blocks);

bool cpuHasPclmul();
bool cpuHasShaNi();

// Test seam: while set, the dispatching entry points use the portable forms.
void forcePortable(bool on);
bool portableForced();

}  // namespace checksum_kernels
