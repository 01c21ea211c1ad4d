/*
 * Encodes a file's bytes as Base64 text with a CRLF after every full 76-character line, and
 * replaces unpaired UTF-16 surrogates with question marks. The file is read in blocks, whole lines
 * are encoded as they arrive and the leftover bytes carry into the next block.
 */
#include "modules/recorders/RecorderContent.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "platform/win/File.h"

namespace recorders {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineBytes = 57;  // 19 groups: 76 characters

// Each group packs three bytes into 24 bits and emits four 6-bit indices, highest first; the
// caller supplies groups × 3 bytes.
void encodeGroups(const unsigned char* in, std::size_t groups, std::string& out) {
  for (std::size_t g = 0; g < groups; ++g, in += 3) {
    const unsigned bits = unsigned{in[0]} << 16 | unsigned{in[1]} << 8 | in[2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[bits >> shift & 63];
  }
}

// One or two leftover bytes give four characters padded with '=': the single byte 'M' gives
// "TQ==".
void encodeTail(const unsigned char* in, std::size_t n, std::string& out) {
  if (n == 0) return;
  const unsigned bits = unsigned{in[0]} << 16 | (n > 1 ? unsigned{in[1]} << 8 : 0u);
  out += kAlphabet[bits >> 18 & 63];
  out += kAlphabet[bits >> 12 & 63];
  out += n > 1 ? kAlphabet[bits >> 6 & 63] : '=';
  out += '=';
}

bool isHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

namespace {

std::string encodeFile(win::File& file, std::uint64_t size) {
  std::string text;
  // 78 is 76 characters plus CRLF per 57 bytes, and 80 covers the last partial line: 114 bytes
  // reserve 236.
  text.reserve(static_cast<std::size_t>(size / kLineBytes * 78 + 80));
  // Whole lines per block; what is left of a line waits for the next block.
  std::vector<unsigned char> block(kLineBytes * 1024);
  std::size_t held = 0;
  for (;;) {
    const auto got = file.read(block.data() + held, block.size() - held);
    // A failed read gives an empty result rather than partial text.
    if (!got) return {};
    held += *got;
    const bool end = *got == 0;
    const std::size_t lines = held / kLineBytes;
    for (std::size_t l = 0; l < lines; ++l) {
      encodeGroups(block.data() + l * kLineBytes, 19, text);
      text += "\r\n";
    }
    const std::size_t rest = held - lines * kLineBytes;
    // The bytes of an unfinished line move to the block's front, so the next read appends after
    // them.
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(lines * kLineBytes), rest, block.begin());
    held = rest;
    if (end) break;
  }
  // The final partial line gets no CRLF: 60 bytes give one 76-character line with CRLF, then
  // "xxxx" from the last 3 bytes.
  encodeGroups(block.data(), held / 3, text);
  encodeTail(block.data() + held / 3 * 3, held % 3, text);
  return text;
}

}  // namespace

std::string ResultContentBase64(std::u16string_view path) {
  win::File file = win::File::open(path, win::File::Access::Read);
  const auto size = file.isOpen() ? file.size() : std::nullopt;
  // An unopenable file and a file of unknown size give the same empty text as an empty file.
  if (!size) return {};
  try {
    return encodeFile(file, *size);
  } catch (const std::bad_alloc&) {
    return {};  // the content cannot be had in memory
  }
}

std::u16string AnsiRoundTrip(std::u16string_view text) {
  std::u16string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (isHigh(out[i]) && i + 1 < out.size() && isLow(out[i + 1])) {
      ++i;
    } else if (isHigh(out[i]) || isLow(out[i])) {
      out[i] = u'?';
    }
  }
  return out;
}

}  // namespace recorders
