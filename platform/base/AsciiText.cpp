/*
 * Both asciiLowered overloads share one template that copies the text and lowers each unit through
 * asciiLower, so only A to Z change.
 */
#include "platform/base/AsciiText.h"

namespace base {
namespace {

template <class Char>
std::basic_string<Char> lowered(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (Char& c : out) c = asciiLower(c);
  return out;
}

}  // namespace

std::string asciiLowered(std::string_view text) { return lowered(text); }

std::u16string asciiLowered(std::u16string_view text) { return lowered(text); }

}  // namespace base
