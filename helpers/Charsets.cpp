/*
 * Maps charset names to Windows code pages, by exact table match or else as a decimal number, and
 * decodes code page 936 bytes to UTF-16.
 */
#include "helpers/Charsets.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/win/CodePage.h"

namespace {

constexpr std::array<std::pair<std::string_view, uint32_t>, 7> kNamedCodePages{{
    {"gb2312", win::kCodePageGbk},
    {"gbk", win::kCodePageGbk},
    {"gb18030", win::kCodePageGbk},
    {"big5", win::kCodePageBig5},
    {"UTF-7", win::kCodePageUtf7},
    {"UTF-8", win::kCodePageUtf8},
    {"HZ", win::kCodePageHz},
}};

// strtol as it behaves where long has 32 bits: out-of-range values stop at
// the limits instead of wrapping.
int32_t strtol32(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll reads 64 bits, so "5000000000" gives INT32_MAX here rather than wrapping.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

uint32_t charsetToCodePage(std::string_view name) {
  for (const auto& [charset, codePage] : kNamedCodePages) {
    if (name == charset) return codePage;
  }
  const int32_t number = strtol32(std::string(name));
  // Names that are not numbers read as 0 and fall back to UTF-8; "-1" casts to 4294967295.
  return number == 0 ? win::kCodePageUtf8 : static_cast<uint32_t>(number);
}

void gbkToWide(std::string_view bytes, std::u16string& out) {
  // A failed conversion leaves out empty, never partly decoded.
  out = win::multiByteToWide(win::kCodePageGbk, bytes).value_or(std::u16string());
}
