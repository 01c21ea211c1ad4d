/*
 * Checks that appendDecimal writes an unsigned 64-bit value as decimal digits after a string's
 * existing text. It also checks that parseDecimalPrefix reads only the leading run of digits and
 * clamps to the largest value rather than wrapping. The round-trip test feeds one function's
 * output to the other, so the two must agree on format for every value tried.
 */
#include "helpers/DecimalText.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The largest value has 20 digits, which makes it the longest text appendDecimal can produce and
// the value that overlong input saturates to.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(AppendDecimal, AppendsDigitsAfterExistingText) {
  struct Case {
    std::uint64_t value;
    const char* expected;
  };
  const Case cases[] = {
      {0, "size=0"},
      {7, "size=7"},
      {10, "size=10"},
      {4294967296ULL, "size=4294967296"},
      {kMax, "size=18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string text = "size=";
    appendDecimal(text, c.value);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(ParseDecimalPrefix, ReadsLeadingDigitsOnly) {
  struct Case {
    const char* text;
    std::uint64_t expected;
  };
  // No space, sign or other leading character is skipped, so any text that does not start with a
  // digit reads as 0. Parsing stops at the first non-digit, such as the carriage return after
  // 4294967296.
  const Case cases[] = {
      {"123abc", 123},
      {"", 0},
      {"abc", 0},
      {" 12", 0},
      {"-5", 0},
      {"+5", 0},
      {"007", 7},
      {"0", 0},
      {"4294967296\r\n", 4294967296ULL},
      {"18446744073709551615", kMax},
      {"18446744073709551614x", kMax - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDecimalPrefix(c.text), c.expected);
  }
}

// Each of these would overflow 64 bits partway through. The expected result is the maximum, not
// the wrapped remainder.
TEST(ParseDecimalPrefix, SaturatesInsteadOfWrapping) {
  const char* overlong[] = {
      "18446744073709551616",       // 2^64 would wrap to 0
      "18446744073709551625",       // would wrap to 9
      "99999999999999999999999999", // far beyond
      "36893488147419103232;",      // 2^65
  };
  for (const char* text : overlong) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseDecimalPrefix(text), kMax);
  }
}

TEST(DecimalText, RoundTrips) {
  for (std::uint64_t value : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{99999}, kMax / 3, kMax}) {
    std::string text;
    appendDecimal(text, value);
    EXPECT_EQ(parseDecimalPrefix(text), value);
  }
}

}  // namespace
