#include "mail/mime/Base64Groups.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

namespace base64groups::forms {

#define QV_AVX2_TARGET __attribute__((target("avx2")))

namespace {

// Per-lane tables for the 32-byte forms, repeated in both 128-bit lanes.
QV_AVX2_TARGET inline __m256i bothLanes(const std::array<std::int8_t, 16>& t) {
  return _mm256_setr_epi8(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13], t[14],
                          t[15], t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13],
                          t[14], t[15]);
}

// What to add to an alphabet character to get its value, by its class: the
// high nibble, less one for "/", which shares the nibble of "+".
constexpr std::array<std::int8_t, 16> kRoll = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};

// Validity by nibbles: a bit for each class of high nibble whose characters
// are alike, and for each low nibble the classes in which it is not in the
// alphabet.  A character is in the alphabet when the two share no bit.
constexpr std::array<std::int8_t, 16> makeHighClasses() {
  std::array<std::int8_t, 16> t{};
  for (int h = 0; h < 16; ++h) t[h] = 0x10;
  t[2] = 0x01;         // + /
  t[3] = 0x02;         // digits
  t[4] = t[6] = 0x04;  // A-O, a-o
  t[5] = t[7] = 0x08;  // P-Z, p-z
  return t;
}
constexpr std::array<std::int8_t, 16> makeLowInvalid() {
  std::array<std::int8_t, 16> t{};
  for (int l = 0; l < 16; ++l) {
    int bits = 0x10;
    if (l != 0xB && l != 0xF) bits |= 0x01;
    if (l > 9) bits |= 0x02;
    if (l == 0) bits |= 0x04;
    if (l > 0xA) bits |= 0x08;
    t[l] = static_cast<std::int8_t>(bits);
  }
  return t;
}
constexpr auto kHighClasses = makeHighClasses();
constexpr auto kLowInvalid = makeLowInvalid();

// The offset from a 6-bit value to its character, by the value's range: 0
// for a-z, 1 to 10 for the digits, 11 "+", 12 "/", 13 A-Z.
constexpr std::array<std::int8_t, 16> kShift = {71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0};

}  // namespace

QV_AVX2_TARGET void encodeAvx2(const std::uint8_t* in, std::size_t groups, char* out) {
  // Each lane takes four groups (12 bytes) from a 16-byte load, so a round
  // reads 4 bytes beyond its 24: it runs while 28 remain.
  const __m256i spread = bothLanes({1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10});
  const __m256i shift = bothLanes(kShift);
  for (; groups >= 10; groups -= 8, in += 24, out += 32) {
    const __m256i bytes = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    // Each 32-bit word holds a group as b1 b0 b2 b1; multiplies move its
    // four 6-bit values into four bytes, first value first.
    const __m256i words = _mm256_shuffle_epi8(bytes, spread);
    const __m256i first =
        _mm256_mulhi_epu16(_mm256_and_si256(words, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
    const __m256i second =
        _mm256_mullo_epi16(_mm256_and_si256(words, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(first, second);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
    range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
    const __m256i chars = _mm256_add_epi8(values, _mm256_shuffle_epi8(shift, range));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
  }
  encodeScalar(in, groups, out);
}

QV_AVX2_TARGET std::size_t decodeAvx2(const std::uint8_t* in, std::size_t n, char* out) {
  const __m256i nibble = _mm256_set1_epi8(0x2F);  // also the character "/"
  const __m256i highClasses = bothLanes(kHighClasses);
  const __m256i lowInvalid = bothLanes(kLowInvalid);
  const __m256i roll = bothLanes(kRoll);
  const __m256i gather = bothLanes({2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1});
  const __m256i packed = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
  const __m256i twentyFourBytes = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0);
  std::size_t done = 0;
  for (; n - 4 * done >= 32; done += 8, in += 32, out += 24) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibble);
    const __m256i invalid = _mm256_shuffle_epi8(lowInvalid, _mm256_and_si256(chars, nibble));
    if (!_mm256_testz_si256(invalid, _mm256_shuffle_epi8(highClasses, high))) break;
    const __m256i slash = _mm256_cmpeq_epi8(chars, nibble);
    const __m256i values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(roll, _mm256_add_epi8(slash, high)));
    // Four 6-bit values to 24 bits per word, then three bytes, first highest.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, gather), packed);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out), twentyFourBytes, bytes);
  }
  return done + decodeScalar(in, n - 4 * done, out);
}

bool cpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace base64groups::forms

#endif
