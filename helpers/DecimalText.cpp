/*
 * Decimal output goes through to_chars, and input goes through a digit loop that saturates.
 */
#include "helpers/DecimalText.h"

#include <charconv>
#include <limits>

void appendDecimal(std::string& text, std::uint64_t value) {
  // digits10 is 19, and 2^64-1 has 20 digits.
  char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  text.append(digits, result.ptr);
}

std::uint64_t parseDecimalPrefix(std::string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // This tests whether value*10+digit would exceed kMax without overflowing. The first digit
    // that is too large returns kMax.
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}
