#include "mail/mime/Base64Groups.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace base64groups {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two characters for each 12 bits, in output order once stored: half the
// lookups and stores of one character at a time.
constexpr std::array<std::uint16_t, 4096> makePairs() {
  std::array<std::uint16_t, 4096> pairs{};
  for (unsigned i = 0; i < 4096; ++i) {
    const auto first = static_cast<std::uint8_t>(kAlphabet[i >> 6]);
    const auto second = static_cast<std::uint8_t>(kAlphabet[i & 63]);
    pairs[i] = std::endian::native == std::endian::little ? static_cast<std::uint16_t>(first | second << 8)
                                                          : static_cast<std::uint16_t>(first << 8 | second);
  }
  return pairs;
}
constexpr auto kPairs = makePairs();

// For each position in a group of four, every character's six bits already
// in place among the group's three bytes as a little-endian word stores
// them; a character outside the alphabet sets kNotData instead, a bit of the
// spare fourth byte, so one test over the four ORed values finds it.
constexpr std::uint32_t kNotData = std::endian::native == std::endian::little ? 1u << 24 : 1u;

constexpr int valueOf(unsigned char c) {
  for (int i = 0; i < 64; ++i)
    if (static_cast<unsigned char>(kAlphabet[i]) == c) return i;
  return -1;
}

constexpr std::array<std::array<std::uint32_t, 256>, 4> makeGroupTables() {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (int position = 0; position < 4; ++position) {
    for (std::size_t c = 0; c < 256; ++c) {
      const int value = valueOf(static_cast<unsigned char>(c));
      if (value < 0) {
        tables[position][c] = kNotData;
        continue;
      }
      // The group's 24 bits, first byte highest, then as stored.
      const std::uint32_t bits = static_cast<std::uint32_t>(value) << (18 - 6 * position);
      tables[position][c] = std::endian::native == std::endian::little
                                ? (bits >> 16 & 0xFF) | (bits & 0xFF00) | (bits & 0xFF) << 16
                                : bits << 8;
    }
  }
  return tables;
}
constexpr auto kGroup = makeGroupTables();

std::uint32_t bigEndian24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

void putPairs(char* out, std::uint32_t group) {
  const std::uint16_t pair[2] = {kPairs[group >> 12], kPairs[group & 0xFFF]};
  std::memcpy(out, pair, 4);
}

}  // namespace

namespace forms {

void encodeScalar(const std::uint8_t* in, std::size_t groups, char* out) {
  // Two groups from one 8-byte load while at least eight bytes remain.
  for (; groups >= 3; groups -= 2, in += 6, out += 8) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    putPairs(out, static_cast<std::uint32_t>(word >> 40));
    putPairs(out + 4, static_cast<std::uint32_t>(word >> 16) & 0xFFFFFF);
  }
  for (; groups > 0; --groups, in += 3, out += 4) putPairs(out, bigEndian24(in));
}

std::size_t decodeScalar(const std::uint8_t* in, std::size_t n, char* out) {
  std::size_t done = 0;
  for (; n - 4 * done >= 4; ++done, in += 4, out += 3) {
    const std::uint32_t stored = kGroup[0][in[0]] | kGroup[1][in[1]] | kGroup[2][in[2]] | kGroup[3][in[3]];
    if (stored & kNotData) break;
    std::memcpy(out, &stored, 4);
  }
  return done;
}

#if defined(__x86_64__) || defined(__i386__)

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

#else

void encodeAvx2(const std::uint8_t* in, std::size_t groups, char* out) { encodeScalar(in, groups, out); }
std::size_t decodeAvx2(const std::uint8_t* in, std::size_t n, char* out) { return decodeScalar(in, n, out); }
bool cpuHasAvx2() { return false; }

#endif

}  // namespace forms

void encode(const std::uint8_t* in, std::size_t groups, char* out) {
  static const bool wide = forms::cpuHasAvx2();
  if (wide) {
    forms::encodeAvx2(in, groups, out);
  } else {
    forms::encodeScalar(in, groups, out);
  }
}

std::size_t decode(const std::uint8_t* in, std::size_t n, char* out) {
  static const bool wide = forms::cpuHasAvx2();
  return wide ? forms::decodeAvx2(in, n, out) : forms::decodeScalar(in, n, out);
}

}  // namespace base64groups
