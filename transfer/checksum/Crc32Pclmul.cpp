#include "transfer/checksum/ChecksumKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "transfer/checksum/Crc32Folding.h"

namespace checksum_kernels {
namespace {

// The lower 64 bits of a lane are the earlier bytes, so they move the longer
// distance: 64 bits further than the upper half.
constexpr long long kFold4Low = crc32fold::constant(4 * 128 + 32);
constexpr long long kFold4High = crc32fold::constant(4 * 128 - 32);
constexpr long long kFold1Low = crc32fold::constant(128 + 32);
constexpr long long kFold1High = crc32fold::constant(128 - 32);

// Carries `x` forward over the distance the constants encode and adds the
// lane that follows it.
QV_PCLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(crc32fold::carry128(x, k), next);
}

}  // namespace

QV_PCLMUL_TARGET std::uint32_t crc32Pclmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  if (size < 64) return crc32Portable(reg, data, size);

  // The register enters as the first four message bytes; the 128-bit lanes
  // are then folded four at a time over the data, down to one lane, whose
  // CRC with a zero register equals that of everything folded into it.
  const __m128i fold4 = _mm_set_epi64x(kFold4High, kFold4Low);
  const __m128i fold1 = _mm_set_epi64x(kFold1High, kFold1Low);
  __m128i x0 = _mm_xor_si128(crc32fold::load128(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = crc32fold::load128(data + 16);
  __m128i x2 = crc32fold::load128(data + 32);
  __m128i x3 = crc32fold::load128(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x0 = fold(x0, fold4, crc32fold::load128(data));
    x1 = fold(x1, fold4, crc32fold::load128(data + 16));
    x2 = fold(x2, fold4, crc32fold::load128(data + 32));
    x3 = fold(x3, fold4, crc32fold::load128(data + 48));
  }
  __m128i x = fold(x0, fold1, x1);
  x = fold(x, fold1, x2);
  x = fold(x, fold1, x3);
  return crc32fold::finish128(x, data, size);
}

bool cpuHasPclmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

}  // namespace checksum_kernels

#endif
