#include "mail/mime/Base64Groups.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The definition, one character at a time.
std::string encodedOne(const std::vector<std::uint8_t>& bytes, std::size_t groups) {
  std::string out;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t bits = bytes[3 * g] << 16 | bytes[3 * g + 1] << 8 | bytes[3 * g + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[bits >> shift & 63];
  }
  return out;
}

TEST(Base64Groups, EncodesEveryCountOfGroupsAsTheDefinitionDoes) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> bytes(3 * 50);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (std::size_t groups = 0; groups <= 50; ++groups) {
    SCOPED_TRACE(groups);
    std::string out(4 * groups + 1, '#');
    base64groups::encode(bytes.data(), groups, out.data());
    EXPECT_EQ(out.substr(0, 4 * groups), encodedOne(bytes, groups));
    EXPECT_EQ(out.back(), '#');  // nothing written past the groups
  }
}

// Whole groups up to the first one holding anything outside the alphabet;
// nothing written past the spare byte after the last group decoded.
TEST(Base64Groups, DecodesUpToTheFirstGroupWithAStrangerInIt) {
  std::mt19937 random(6);
  std::string text(4 * 30, 'A');
  for (char& c : text) c = kAlphabet[random() % 64];
  std::vector<std::uint8_t> expected(3 * 30);
  for (std::size_t g = 0; g < 30; ++g) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 6 | static_cast<std::uint32_t>(std::string(kAlphabet).find(text[4 * g + i]));
    expected[3 * g] = static_cast<std::uint8_t>(bits >> 16);
    expected[3 * g + 1] = static_cast<std::uint8_t>(bits >> 8);
    expected[3 * g + 2] = static_cast<std::uint8_t>(bits);
  }
  for (const char stranger : {'=', '\r', '\n', ' ', '-', '\x80', '\0'}) {
    for (std::size_t at = 0; at <= text.size(); ++at) {
      SCOPED_TRACE(testing::Message() << "stranger " << int(stranger) << " at " << at);
      std::string input = text;
      if (at < input.size()) input[at] = stranger;
      std::vector<char> out(3 * 30 + 8, '#');
      const std::size_t groups =
          base64groups::decode(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), out.data());
      ASSERT_EQ(groups, at / 4);
      for (std::size_t i = 0; i < 3 * groups; ++i) ASSERT_EQ(static_cast<std::uint8_t>(out[i]), expected[i]) << i;
      for (std::size_t i = 3 * groups + 1; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << i;
    }
  }
}

TEST(Base64Groups, DecodesOnlyWholeGroupsOfAShortInput) {
  const std::string text = "QUJD" "RA";
  char out[8] = {};
  EXPECT_EQ(base64groups::decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out), 1u);
  EXPECT_EQ(std::string(out, 3), "ABC");
}

}  // namespace
