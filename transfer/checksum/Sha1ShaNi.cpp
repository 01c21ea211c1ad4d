#include "transfer/checksum/ChecksumKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#include <utility>

namespace checksum_kernels {
namespace {

#define QV_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// The SHA instructions keep A in the highest 32-bit lane and expect message
// words in the same order, so each 16-byte piece is fully byte-reversed.
struct Lanes {
  __m128i abcd;
  __m128i e;         // E at the start of the block, in the highest lane
  __m128i abcdPrev;  // the state before the latest group of four rounds
  __m128i w[4];      // message schedule ring, four words per entry
};

QV_SHA_TARGET inline __m128i loadMessage(const std::uint8_t* p) {
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// Group g runs rounds 4g to 4g+3.  Its four message words are loaded for the
// first four groups and derived from the four groups before it otherwise.
// Four rounds turn A into the next E (rotated by 30), so a group's E is the A
// from before the previous group (sha1nexte).
template <int Group>
QV_SHA_TARGET inline void group(Lanes& s, const std::uint8_t* data) {
  __m128i& w = s.w[Group % 4];
  if constexpr (Group < 4) {
    w = loadMessage(data + 16 * Group);
  } else {
    const __m128i t = _mm_sha1msg1_epu32(w, s.w[(Group + 1) % 4]);
    w = _mm_sha1msg2_epu32(_mm_xor_si128(t, s.w[(Group + 2) % 4]), s.w[(Group + 3) % 4]);
  }
  const __m128i e = Group == 0 ? _mm_add_epi32(s.e, w) : _mm_sha1nexte_epu32(s.abcdPrev, w);
  s.abcdPrev = s.abcd;
  s.abcd = _mm_sha1rnds4_epu32(s.abcd, e, Group / 5);
}

template <std::size_t... Groups>
QV_SHA_TARGET inline void allGroups(Lanes& s, const std::uint8_t* data,
                                    std::index_sequence<Groups...>) {
  (group<static_cast<int>(Groups)>(s, data), ...);
}

}  // namespace

QV_SHA_TARGET void sha1ShaNi(Sha1State& state, const std::uint8_t* data, std::size_t blocks) {
  Lanes s;
  s.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0x1B);
  s.e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abcdSaved = s.abcd;
    const __m128i eSaved = s.e;
    allGroups(s, data, std::make_index_sequence<20>{});
    s.e = _mm_sha1nexte_epu32(s.abcdPrev, eSaved);
    s.abcd = _mm_add_epi32(s.abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_shuffle_epi32(s.abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(s.e, 3));
}

#undef QV_SHA_TARGET

// Asked of CPUID itself: not every compiler's __builtin_cpu_supports knows
// the name "sha".
bool cpuHasShaNi() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & bit_SHA);
}

}  // namespace checksum_kernels

#else

namespace checksum_kernels {

void sha1ShaNi(Sha1State& state, const std::uint8_t* data, std::size_t blocks) {
  sha1Portable(state, data, blocks);
}

bool cpuHasShaNi() { return false; }

}  // namespace checksum_kernels

#endif
