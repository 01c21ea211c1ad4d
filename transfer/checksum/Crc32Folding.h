#pragma once
// The constants of carry-less CRC-32 folding, derived rather than typed in,
// and the steps the 128-bit and the 512-bit forms share.  x86 only: the two
// kernels include it inside their own x86 guard.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "transfer/checksum/ChecksumKernels.h"

namespace crc32fold {

// x^n mod P for the unreflected polynomial P = 0x104C11DB7.
constexpr std::uint32_t xPowerModP(unsigned n) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) r ^= 0x104C11DB7u;
  }
  return static_cast<std::uint32_t>(r);
}

constexpr std::uint32_t reflect32(std::uint32_t v) {
  std::uint32_t r = 0;
  for (int i = 0; i < 32; ++i, v >>= 1) r = (r << 1) | (v & 1u);
  return r;
}

// The multiplier that carries a 64-bit half of a lane n - 32 bits forward
// (n + 32 for the lower half, which holds the earlier bytes and so moves 64
// bits further than the upper one): x^n mod P bit-reflected and shifted left
// by one, because a carry-less product of two reflected operands comes out
// one bit short.
constexpr long long constant(unsigned n) {
  return static_cast<long long>(std::uint64_t{reflect32(xPowerModP(n))} << 1);
}

static_assert(constant(128 + 32) == 0x1751997d0 && constant(128 - 32) == 0x0ccaa009e);

#define QV_PCLMUL_TARGET __attribute__((target("pclmul,sse2")))

QV_PCLMUL_TARGET inline __m128i load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x carried forward over the distance the multiplier pair (lower and upper
// half, as constant() gives them) encodes.
QV_PCLMUL_TARGET inline __m128i carry128(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The end every width shares: one 128-bit lane left, whose CRC with a zero
// register equals that of everything folded into it; the whole 16-byte
// pieces that follow are folded in, and the bytes after them go byte-wise.
QV_PCLMUL_TARGET inline std::uint32_t finish128(__m128i lane, const std::uint8_t* data, std::size_t size) {
  const __m128i fold1 = _mm_set_epi64x(constant(128 - 32), constant(128 + 32));
  for (; size >= 16; data += 16, size -= 16) lane = _mm_xor_si128(carry128(lane, fold1), load128(data));
  alignas(16) std::uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), lane);
  return checksum_kernels::crc32Portable(checksum_kernels::crc32Portable(0, bytes, sizeof bytes), data, size);
}

}  // namespace crc32fold
