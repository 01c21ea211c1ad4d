#include <bit>
#include <utility>

#include "transfer/checksum/ChecksumKernels.h"

namespace checksum_kernels {
namespace {

std::uint32_t loadBigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The round function and constant of each group of twenty rounds.
template <int Round>
constexpr std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if constexpr (Round < 20)
    return (d ^ (b & (c ^ d))) + 0x5A827999u;
  else if constexpr (Round < 40)
    return (b ^ c ^ d) + 0x6ED9EBA1u;
  else if constexpr (Round < 60)
    return ((b & c) | (d & (b | c))) + 0x8F1BBCDCu;
  else
    return (b ^ c ^ d) + 0xCA62C1D6u;
}

// The message schedule lives in a ring of sixteen words: word t replaces word
// t - 16 once t reaches 16.
template <int Round>
inline std::uint32_t schedule(std::array<std::uint32_t, 16>& w) {
  if constexpr (Round >= 16) {
    constexpr int i = Round % 16;
    w[i] = std::rotl(w[(i + 13) % 16] ^ w[(i + 8) % 16] ^ w[(i + 2) % 16] ^ w[i], 1);
  }
  return w[Round % 16];
}

// Instead of shifting the five working variables each round, the round number
// chooses which slot plays which role; after full unrolling the compiler keeps
// every slot in a register.
template <int Round>
inline void round(std::array<std::uint32_t, 5>& v, std::array<std::uint32_t, 16>& w) {
  constexpr int a = (80 - Round) % 5;
  constexpr int b = (a + 1) % 5, c = (a + 2) % 5, d = (a + 3) % 5, e = (a + 4) % 5;
  v[e] += std::rotl(v[a], 5) + mix<Round>(v[b], v[c], v[d]) + schedule<Round>(w);
  v[b] = std::rotl(v[b], 30);
}

template <std::size_t... Rounds>
inline void allRounds(std::array<std::uint32_t, 5>& v, std::array<std::uint32_t, 16>& w,
                      std::index_sequence<Rounds...>) {
  (round<static_cast<int>(Rounds)>(v, w), ...);
}

}  // namespace

void sha1Portable(Sha1State& state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::array<std::uint32_t, 16> w;
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(data + 4 * i);
    std::array<std::uint32_t, 5> v = state;
    allRounds(v, w, std::make_index_sequence<80>{});
    for (int i = 0; i < 5; ++i) state[i] += v[i];
  }
}

}  // namespace checksum_kernels
