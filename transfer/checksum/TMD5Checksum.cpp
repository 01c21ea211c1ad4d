#include "transfer/checksum/TMD5Checksum.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

// floor(abs(sin(i + 1)) * 2^32), as the standard tabulates it.
constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr std::array<std::array<int, 4>, 4> kShift = {
    {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}}};

constexpr int messageIndex(int step) {
  switch (step / 16) {
    case 0:
      return step;
    case 1:
      return (1 + 5 * step) % 16;
    case 2:
      return (5 + 3 * step) % 16;
    default:
      return (7 * step) % 16;
  }
}

// One step: a := b + rotl(a + f(b, c, d) + M + K, s).  The parts of the sum
// that do not depend on b, the value just computed, are added first so they
// stay off the dependency chain; G's two halves never share a bit, so it is a
// sum rather than an or for the same reason.
template <int Step>
inline void step(std::array<std::uint32_t, 4>& v, const std::uint32_t* m) {
  constexpr int a = (64 - Step) % 4;
  constexpr int b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
  std::uint32_t sum = v[a] + m[messageIndex(Step)] + kSine[Step];
  if constexpr (Step < 16)
    sum += v[d] ^ (v[b] & (v[c] ^ v[d]));
  else if constexpr (Step < 32)
    sum += (v[c] & ~v[d]) + (v[b] & v[d]);
  else if constexpr (Step < 48)
    sum += v[b] ^ v[c] ^ v[d];
  else
    sum += v[c] ^ (v[b] | ~v[d]);
  v[a] = v[b] + std::rotl(sum, kShift[Step / 16][Step % 4]);
}

template <std::size_t... Steps>
inline void allSteps(std::array<std::uint32_t, 4>& v, const std::uint32_t* m,
                     std::index_sequence<Steps...>) {
  (step<static_cast<int>(Steps)>(v, m), ...);
}

}  // namespace

void Md5Algorithm::transform(State& state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t m[16];
    std::memcpy(m, data, sizeof m);
    if constexpr (std::endian::native == std::endian::big) {
      for (auto& word : m) word = __builtin_bswap32(word);
    }
    std::array<std::uint32_t, 4> v = state;
    allSteps(v, m, std::make_index_sequence<64>{});
    for (int i = 0; i < 4; ++i) state[i] += v[i];
  }
}
