#pragma once
// Unsigned 64-bit numbers as plain decimal text (no sign, no blanks, no
// grouping), as the server exchanges and the local names use them.

#include <cstdint>
#include <string>
#include <string_view>

// Appends the value's digits, most significant first, without leading zeros;
// "0" for zero.
void appendDecimal(std::string& text, std::uint64_t value);

// The value of the leading run of ASCII digits; 0 when the text does not
// begin with a digit (no sign and no blank is skipped).  A run too large for
// 64 bits gives 2^64-1 rather than wrapping, so an over-long number can never
// turn into a small, plausible offset.
std::uint64_t parseDecimalPrefix(std::string_view text);
