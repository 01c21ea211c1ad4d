/*
 * Converts between a code page's bytes and UTF-16 by naming the code page as a charset and running
 * a CharsetConverter with UTF-16LE on the other side. The converter works on byte strings, so wide
 * text is packed into little-endian byte pairs before encoding and unpacked after decoding.
 * Decoding gives nullopt on any status but Done. Encoding substitutes "?" and returns whatever
 * bytes the converter produced.
 */
#include "platform/win/CodePage.h"

#include "platform/win/CharsetConverter.h"

namespace win {

namespace {

constexpr std::string_view kUtf16 = "UTF-16LE";

// Each unit becomes two bytes, low byte first: 0x4E2D gives 0x2D then 0x4E.
std::string toUtf16LeBytes(std::u16string_view wide) {
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (const char16_t unit : wide) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::u16string fromUtf16LeBytes(std::string_view bytes) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  // The i + 1 bound stops before a lone trailing byte, so 5 bytes give 2 units.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return wide;
}

}  // namespace

std::string codePageCharset(uint32_t codePage) {
  switch (codePage) {
    case 0:  // CP_ACP
    case 1:  // CP_OEMCP
    case 3:  // CP_THREAD_ACP
    case kCodePageUtf8:
      return "UTF-8";
    case kCodePageUtf7:
      return "UTF-7";
    case kCodePageHz:
      return "HZ";
    default:
      // For example, 1252 gives "CP1252". Whether the converter knows that name decides the
      // nullopt in the callers.
      return "CP" + std::to_string(codePage);
  }
}

std::optional<std::u16string> multiByteToWide(uint32_t codePage, std::string_view bytes) {
  auto converter = CharsetConverter::open(kUtf16, codePageCharset(codePage));
  if (!converter) return std::nullopt;
  std::string utf16;
  if (converter->convert(bytes, utf16) != ConvertStatus::Done) return std::nullopt;
  return fromUtf16LeBytes(utf16);
}

std::optional<std::string> wideToMultiByte(uint32_t codePage, std::u16string_view wide) {
  auto converter = CharsetConverter::open(codePageCharset(codePage), kUtf16);
  if (!converter) return std::nullopt;
  // The replacement is passed as UTF-16LE bytes because that is the charset this converter reads.
  converter->replaceUnconvertibleWith(toUtf16LeBytes(u"?"));
  std::string bytes;
  converter->convert(toUtf16LeBytes(wide), bytes);
  converter->finish(bytes);
  return bytes;
}

}  // namespace win
