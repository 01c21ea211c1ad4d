/*
 * Converts between HZ text and EUC-CN bytes, keeping in gbMode_ across calls whether a GB2312 run
 * is open. The encoder clears the high bit of each pair and switches runs only when the byte kind
 * changes. The decoder restores the high bits and hands each "~" to escape.
 */
#include "platform/win/HzCodec.h"

#include "platform/base/AsciiText.h"

namespace win {

namespace {

constexpr unsigned char kHighBit = 0x80;

bool isGbHalf(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

}  // namespace

bool isHzCharsetName(std::string_view name) {
  for (const std::string_view hz : {"HZ", "HZ-GB-2312", "HZGB2312"}) {
    if (base::equalsNoCase(name, hz)) return true;
  }
  return false;
}

ConvertStatus HzEncoder::encode(std::string_view gb, std::string& out) {
  for (size_t i = 0; i < gb.size(); ++i) {
    const auto c = static_cast<unsigned char>(gb[i]);
    if (c < kHighBit) {
      if (gbMode_) {
        out += "~}";
        gbMode_ = false;
      }
      // A literal "~" is doubled so that the decoder cannot read it as an escape.
      out += c == '~' ? std::string_view("~~") : std::string_view(&gb[i], 1);
      continue;
    }
    // Checked before "~{" is written, so a cut pair leaves out exactly as it was before this byte.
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

size_t HzDecoder::escape(std::string_view hz, std::string& out) {
  // hz[1] exists because decode checks that a byte follows the "~" before calling.
  const char next = hz[1];
  if (next == '}') {
    // A "~}" in ASCII mode asks for the mode the text is already in.
    gbMode_ = false;
  } else if (!gbMode_ && next == '{') {
    gbMode_ = true;
  } else if (!gbMode_ && next == '~') {
    out += '~';
  } else if (gbMode_ || next != '\n') {  // "~" LF is a line continuation
    return 0;
  }
  return 2;
}

ConvertStatus HzDecoder::decode(std::string_view hz, std::string& out, size_t* used) {
  size_t i = 0;
  const auto stop = [&](ConvertStatus status) {
    if (used) *used = i;
    return status;
  };
  while (i < hz.size()) {
    const auto c = static_cast<unsigned char>(hz[i]);
    size_t taken = 0;
    if (c == '~') {
      if (i + 1 >= hz.size()) return stop(ConvertStatus::Incomplete);
      taken = escape(hz.substr(i), out);
    } else if (!gbMode_) {
      if (c < kHighBit) {
        out += static_cast<char>(c);
        taken = 1;
      }
    } else if (isGbHalf(c)) {
      if (i + 1 >= hz.size()) return stop(ConvertStatus::Incomplete);
      const auto trail = static_cast<unsigned char>(hz[i + 1]);
      if (isGbHalf(trail)) {
        out += static_cast<char>(c | kHighBit);
        out += static_cast<char>(trail | kHighBit);
        taken = 2;
      }
    }
    // With skipInvalid only one byte is dropped, so an unknown "~x" loses just the "~" and x is
    // read next.
    if (taken == 0 && !skipInvalid_) return stop(ConvertStatus::Invalid);
    i += taken == 0 ? 1 : taken;
  }
  return stop(ConvertStatus::Done);
}

ConvertStatus hzDecode(std::string_view hz, std::string& out) { return HzDecoder().decode(hz, out); }

}  // namespace win
