#include "mail/mime/DelimiterScan.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace mime {
namespace {

__m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

std::int64_t findDashLineSse2(const char* text, std::int64_t from, std::int64_t n) {
  // 32 bytes at a time.  The bytes one on are compared with "-" first:
  // Base64 never holds one and text seldom does, so the loop mostly goes
  // on from there; otherwise the bytes themselves are compared with LF and
  // those two on with "-", and a dash line starts where all three match.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i dash = _mm_set1_epi8('-');
  std::int64_t at = from;
  for (; n - at >= 34; at += 32) {
    const char* p = text + at;
    const __m128i low = _mm_cmpeq_epi8(load(p + 1), dash);
    const __m128i high = _mm_cmpeq_epi8(load(p + 17), dash);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
    const auto starts = [&](const char* q, __m128i second) {
      const __m128i hit = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(q), lf), second),
                                        _mm_cmpeq_epi8(load(q + 2), dash));
      return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    const unsigned found = starts(p, low) | (starts(p + 16, high) << 16);
    if (found != 0) return at + __builtin_ctz(found);
  }
  return findDashLinePortable(text, at, n);
}

}  // namespace mime

#endif
