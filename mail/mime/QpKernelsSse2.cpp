#include "mail/mime/QpKernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <algorithm>

#include "mail/mime/QpPlainRun.h"

namespace qp_kernels {
namespace {

std::uint64_t equalsMask(const unsigned char* p) {
  const __m128i equals = _mm_set1_epi8('=');
  std::uint64_t mask = 0;
  for (int k = 0; k < kWindow; k += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, equals)))) << k;
  }
  return mask;
}

}  // namespace

std::int64_t countOthersSse2(const unsigned char* in, std::int64_t n) {
  // Stores size their buffers with the encoder's length bound and the coder
  // checks it again, so this runs over every content twice per store: 16
  // bytes at a time, each range test done as min(x, last) == x on the byte
  // moved to the range's start.  Letters and digits are counted in byte
  // lanes (a match is -1) and the lanes summed every 255 rounds, before one
  // can overflow.
  std::int64_t alnum = 0;
  std::int64_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i digit0 = _mm_set1_epi8('0'), digitRange = _mm_set1_epi8(9);
  const __m128i letterA = _mm_set1_epi8('a'), letterRange = _mm_set1_epi8(25);
  while (n - i >= 16) {
    const std::int64_t end = i + std::min<std::int64_t>((n - i) / 16, 255) * 16;
    __m128i lanes = zero;
    for (; i < end; i += 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i digit = _mm_sub_epi8(c, digit0);
      const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, caseBit), letterA);
      const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, digitRange), digit);
      const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, letterRange), letter);
      lanes = _mm_sub_epi8(lanes, _mm_or_si128(isDigit, isLetter));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);  // two 16-bit sums, in the low words of each half
    alnum += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
  }
  return (i - alnum) + countOthersPortable(in + i, n - i);
}

std::int64_t decodePlainRunSse2(const unsigned char* in, std::int64_t n, std::int64_t i, char* out, std::int64_t room,
                                std::int64_t& o) {
  return plain_run::decode<equalsMask>(in, n, i, out, room, o);
}

}  // namespace qp_kernels

#endif
