#include <bit>
#include <cstring>

#include "transfer/checksum/ChecksumKernels.h"

namespace checksum_kernels {
namespace {

// Slicing by eight: table k maps a byte to its effect on the register after k
// further zero bytes, so eight bytes cost eight independent lookups.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeSlicingTables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  tables[0] = kCrc32Table;
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t n = 0; n < 256; ++n) {
      const std::uint32_t prev = tables[k - 1][n];
      tables[k][n] = kCrc32Table[prev & 0xFFu] ^ (prev >> 8);
    }
  }
  return tables;
}
constexpr auto kSlicing = makeSlicingTables();

std::uint32_t bytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) reg = kCrc32Table[(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
  return reg;
}

std::uint32_t slicingBy8(std::uint32_t reg, const std::uint8_t* data, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i, data += 8) {
    std::uint64_t w;
    std::memcpy(&w, data, sizeof w);
    w ^= reg;
    reg = kSlicing[7][w & 0xFF] ^ kSlicing[6][(w >> 8) & 0xFF] ^ kSlicing[5][(w >> 16) & 0xFF] ^
          kSlicing[4][(w >> 24) & 0xFF] ^ kSlicing[3][(w >> 32) & 0xFF] ^
          kSlicing[2][(w >> 40) & 0xFF] ^ kSlicing[1][(w >> 48) & 0xFF] ^ kSlicing[0][w >> 56];
  }
  return reg;
}

}  // namespace

std::uint32_t crc32Portable(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  // The word loop reads the register's first byte from the word's lowest
  // byte, which holds only on little-endian machines.
  if constexpr (std::endian::native != std::endian::little) return bytewise(reg, data, size);
  const std::size_t words = size / 8;
  reg = slicingBy8(reg, data, words);
  return bytewise(reg, data + words * 8, size % 8);
}

}  // namespace checksum_kernels
