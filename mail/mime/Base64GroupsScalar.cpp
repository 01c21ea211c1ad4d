#include "mail/mime/Base64Groups.h"

#include <array>
#include <bit>
#include <cstring>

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

}  // namespace forms

}  // namespace base64groups
