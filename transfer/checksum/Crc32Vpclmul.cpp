#include "transfer/checksum/ChecksumKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "transfer/checksum/Crc32Folding.h"

namespace checksum_kernels {
namespace {

#define QV_VPCLMUL_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse2")))

// Four 512-bit accumulators take 256 bytes a round: each 128-bit lane moves
// 2048 bits ahead.  The same folding as the 128-bit form, four lanes wide.
constexpr long long kFold2048Low = crc32fold::constant(2048 + 32);
constexpr long long kFold2048High = crc32fold::constant(2048 - 32);
constexpr long long kFold512Low = crc32fold::constant(512 + 32);
constexpr long long kFold512High = crc32fold::constant(512 - 32);
constexpr long long kFold384Low = crc32fold::constant(384 + 32);
constexpr long long kFold384High = crc32fold::constant(384 - 32);
constexpr long long kFold256Low = crc32fold::constant(256 + 32);
constexpr long long kFold256High = crc32fold::constant(256 - 32);
constexpr long long kFold128Low = crc32fold::constant(128 + 32);
constexpr long long kFold128High = crc32fold::constant(128 - 32);

QV_VPCLMUL_TARGET inline __m512i load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

QV_VPCLMUL_TARGET inline __m512i everyLane(long long low, long long high) {
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// x carried forward over the distance the constants encode, plus next:
// one three-way exclusive-or.
QV_VPCLMUL_TARGET inline __m512i fold(__m512i x, __m512i k, __m512i next) {
  const __m512i low = _mm512_clmulepi64_epi128(x, k, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);
}

QV_VPCLMUL_TARGET inline __m128i carry(__m128i x, long long low, long long high) {
  return crc32fold::carry128(x, _mm_set_epi64x(high, low));
}

// The four 128-bit lanes of x, earliest first, folded into the last one.
// They go through memory: once a call, and the lane intrinsics trip
// compilers' checks for uninitialised values.
QV_VPCLMUL_TARGET inline __m128i narrow(__m512i x) {
  alignas(64) std::uint8_t lanes[64];
  _mm512_store_si512(lanes, x);
  const auto lane = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * i)); };
  __m128i r = lane(3);
  r = _mm_xor_si128(r, carry(lane(0), kFold384Low, kFold384High));
  r = _mm_xor_si128(r, carry(lane(1), kFold256Low, kFold256High));
  r = _mm_xor_si128(r, carry(lane(2), kFold128Low, kFold128High));
  return r;
}

constexpr std::size_t kRound = 256;

}  // namespace

QV_VPCLMUL_TARGET std::uint32_t crc32Vpclmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  if (size < kRound) return crc32Pclmul(reg, data, size);

  // As in the 128-bit form, the register enters as the first four message
  // bytes and the lanes are folded over the data down to one.
  const __m512i fold2048 = everyLane(kFold2048Low, kFold2048High);
  const __m512i fold512 = everyLane(kFold512Low, kFold512High);
  __m512i x0 = _mm512_xor_si512(load(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
  __m512i x1 = load(data + 64);
  __m512i x2 = load(data + 128);
  __m512i x3 = load(data + 192);
  data += kRound;
  size -= kRound;
  for (; size >= kRound; data += kRound, size -= kRound) {
    x0 = fold(x0, fold2048, load(data));
    x1 = fold(x1, fold2048, load(data + 64));
    x2 = fold(x2, fold2048, load(data + 128));
    x3 = fold(x3, fold2048, load(data + 192));
  }
  __m512i x = fold(x0, fold512, x1);
  x = fold(x, fold512, x2);
  x = fold(x, fold512, x3);
  for (; size >= 64; data += 64, size -= 64) x = fold(x, fold512, load(data));

  return crc32fold::finish128(narrow(x), data, size);
}

bool cpuHasVpclmul() {
  __builtin_cpu_init();
  return cpuHasPclmul() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("vpclmulqdq");
}

}  // namespace checksum_kernels

#endif
