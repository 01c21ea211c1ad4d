#include "transfer/checksum/TCRC32.h"

#include <zlib.h>

#include <algorithm>

#include "transfer/checksum/ChecksumKernels.h"

std::uint32_t crc32Register(std::uint32_t reg, const void* data, std::uint64_t size) {
  // The kernels count in size_t, which may be narrower than the 64-bit size.
  constexpr std::uint64_t kMaxPiece = std::uint64_t{1} << 30;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const std::uint64_t count = std::min(size, kMaxPiece);
    reg = checksum_kernels::crc32Update(reg, bytes, static_cast<std::size_t>(count));
    bytes += count;
    size -= count;
  }
  return reg;
}

std::uint64_t TCRC32::update(const void* data, std::uint64_t size) {
  register_ = crc32Register(register_, data, size);
  return size;
}

int TCRC32::finish() { return 0; }

void TCRC32::reset() { register_ = 0xFFFFFFFFu; }

std::string TCRC32::result() const { return std::to_string(register_); }

void StandardCrc32::update(const void* data, std::uint64_t size) {
  register_ = crc32Register(register_, data, size);
}

// A register moves over bytes as an affine map: the register after A then B
// is the one after A carried over |B| zero bytes, plus B's own register
// from zero.  zlib's combine is exactly that carry and sum.
void StandardCrc32::append(std::uint32_t pieceRegister, std::uint64_t length) {
  static_assert(sizeof(z_off_t) >= sizeof(std::int64_t), "zlib's lengths must hold 64-bit sizes");
  register_ = static_cast<std::uint32_t>(crc32_combine(register_, pieceRegister, static_cast<z_off_t>(length)));
}

std::string StandardCrc32::signedText() const {
  return std::to_string(static_cast<std::int32_t>(value()));
}
