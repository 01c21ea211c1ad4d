/*
 * Runs bytes through the raw CRC-32 register in pieces and builds two checksum objects on it.
 * TCRC32 restarts from all-ones on reset, does nothing on finish and reports the register in
 * unsigned decimal with no final complement, while StandardCrc32 can also print its value as a
 * signed 32-bit number.
 */
#include "transfer/TCRC32.h"

#include <algorithm>

#include "transfer/ChecksumKernels.h"

std::uint32_t crc32Register(std::uint32_t reg, const void* data, std::uint64_t size) {
  // The kernels count in size_t, which may be narrower than the 64-bit size.
  constexpr std::uint64_t kMaxPiece = std::uint64_t{1} << 30;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // A 3 GiB buffer, for example, goes to the kernel as three pieces of 1 GiB each.
    const std::uint64_t count = std::min(size, kMaxPiece);
    reg = checksum_kernels::crc32Update(reg, bytes, static_cast<std::size_t>(count));
    bytes += count;
    size -= count;
  }
  return reg;
}

std::uint64_t TCRC32::update(const void* data, std::uint64_t size) {
  register_ = crc32Register(register_, data, size);
  // Every byte is always consumed, so the whole size is returned.
  return size;
}

int TCRC32::finish() { return 0; }

void TCRC32::reset() { register_ = 0xFFFFFFFFu; }

std::string TCRC32::result() const { return std::to_string(register_); }

void StandardCrc32::update(const void* data, std::uint64_t size) {
  register_ = crc32Register(register_, data, size);
}

std::string StandardCrc32::signedText() const {
  // The value is reinterpreted as a 32-bit signed integer, so 4294967295 prints as -1.
  return std::to_string(static_cast<std::int32_t>(value()));
}
