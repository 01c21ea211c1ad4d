#include "transfer/checksum/ChecksumKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace checksum_kernels {
namespace {

// Folding constants, derived here rather than typed in: x^n mod P for the
// unreflected polynomial P = 0x104C11DB7, bit-reflected and shifted left by
// one, because a carry-less product of two reflected operands comes out one
// bit short.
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

constexpr long long foldConstant(unsigned n) {
  return static_cast<long long>(std::uint64_t{reflect32(xPowerModP(n))} << 1);
}

// The lower 64 bits of a lane are the earlier bytes, so they move the longer
// distance: 64 bits further than the upper half.
constexpr long long kFold4Low = foldConstant(4 * 128 + 32);
constexpr long long kFold4High = foldConstant(4 * 128 - 32);
constexpr long long kFold1Low = foldConstant(128 + 32);
constexpr long long kFold1High = foldConstant(128 - 32);
static_assert(kFold1Low == 0x1751997d0 && kFold1High == 0x0ccaa009e);

__attribute__((target("pclmul,sse2"))) inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Carries `x` forward over the distance the constants encode and adds the
// lane that follows it.
__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

__attribute__((target("pclmul,sse2"))) std::uint32_t crc32Pclmul(std::uint32_t reg,
                                                                 const std::uint8_t* data,
                                                                 std::size_t size) {
  if (size < 64) return crc32Portable(reg, data, size);

  // The register enters as the first four message bytes; the 128-bit lanes
  // are then folded four at a time over the data, down to one lane, whose
  // CRC with a zero register equals that of everything folded into it.
  const __m128i fold4 = _mm_set_epi64x(kFold4High, kFold4Low);
  const __m128i fold1 = _mm_set_epi64x(kFold1High, kFold1Low);
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x0 = fold(x0, fold4, load(data));
    x1 = fold(x1, fold4, load(data + 16));
    x2 = fold(x2, fold4, load(data + 32));
    x3 = fold(x3, fold4, load(data + 48));
  }
  __m128i x = fold(x0, fold1, x1);
  x = fold(x, fold1, x2);
  x = fold(x, fold1, x3);
  for (; size >= 16; data += 16, size -= 16) x = fold(x, fold1, load(data));

  alignas(16) std::uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
  return crc32Portable(crc32Portable(0, lane, sizeof lane), data, size);
}

bool cpuHasPclmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

}  // namespace checksum_kernels

#else

namespace checksum_kernels {

std::uint32_t crc32Pclmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  return crc32Portable(reg, data, size);
}

bool cpuHasPclmul() { return false; }

}  // namespace checksum_kernels

#endif
