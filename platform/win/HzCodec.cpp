#include "platform/win/HzCodec.h"

namespace win {

namespace {

constexpr unsigned char kHighBit = 0x80;

bool isGbHalf(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

}  // namespace

ConvertStatus HzEncoder::encode(std::string_view gb, std::string& out) {
  for (size_t i = 0; i < gb.size(); ++i) {
    const auto c = static_cast<unsigned char>(gb[i]);
    if (c < kHighBit) {
      if (gbMode_) {
        out += "~}";
        gbMode_ = false;
      }
      out += c == '~' ? std::string_view("~~") : std::string_view(&gb[i], 1);
      continue;
    }
    if (i + 1 >= gb.size()) return ConvertStatus::Incomplete;
    if (!gbMode_) {
      out += "~{";
      gbMode_ = true;
    }
    out += static_cast<char>(c & ~kHighBit);
    out += static_cast<char>(static_cast<unsigned char>(gb[++i]) & ~kHighBit);
  }
  return ConvertStatus::Done;
}

void HzEncoder::finish(std::string& out) {
  if (gbMode_) out += "~}";
  gbMode_ = false;
}

ConvertStatus hzDecode(std::string_view hz, std::string& out) {
  bool gbMode = false;
  size_t i = 0;
  while (i < hz.size()) {
    const auto c = static_cast<unsigned char>(hz[i]);
    if (c == '~') {
      if (i + 1 >= hz.size()) return ConvertStatus::Incomplete;
      const char next = hz[i + 1];
      if (gbMode && next == '}') {
        gbMode = false;
      } else if (!gbMode && next == '{') {
        gbMode = true;
      } else if (!gbMode && next == '~') {
        out += '~';
      } else if (!gbMode && next == '\n') {
        // A line continuation: the break is not part of the text.
      } else {
        return ConvertStatus::Invalid;
      }
      i += 2;
      continue;
    }
    if (!gbMode) {
      if (c >= kHighBit) return ConvertStatus::Invalid;
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (!isGbHalf(c)) return ConvertStatus::Invalid;
    if (i + 1 >= hz.size()) return ConvertStatus::Incomplete;
    const auto trail = static_cast<unsigned char>(hz[i + 1]);
    if (!isGbHalf(trail)) return ConvertStatus::Invalid;
    out += static_cast<char>(c | kHighBit);
    out += static_cast<char>(trail | kHighBit);
    i += 2;
  }
  return ConvertStatus::Done;
}

}  // namespace win
