/*
 * Writes an Image to an open file as an uncompressed 24-bit BMP. The file starts with a 54-byte
 * header: a 14-byte file header followed by a 40-byte info header, with every field little-endian.
 * The pixel rows follow, last row first, each padded with zero bytes to a multiple of 4. writeBmp
 * returns false for a non-positive size, for a total over 32 bits, or for any short write.
 */
#include <vector>

#include "platform/gui/internal/ImageWriters.h"

namespace win::imaging {
namespace {

// Low byte first, which is how every multi-byte BMP header field is stored.
void put16(std::vector<unsigned char>& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void put32(std::vector<unsigned char>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

bool writeBmp(std::FILE* file, const Image& image) {
  // Each row holds 3 bytes per pixel, rounded up to a multiple of 4; for example, width 5 gives 15
  // bytes, so (15+3)/4*4 = 18.
  const std::uint64_t stride = (static_cast<std::uint64_t>(image.width) * 3 + 3) / 4 * 4;
  const std::uint64_t dataSize = stride * static_cast<std::uint64_t>(image.height);
  // The file size 54 + dataSize must fit the header's 32-bit size field, so larger images are
  // refused before anything is written.
  if (image.width <= 0 || image.height <= 0 || dataSize + 54 > 0xFFFFFFFFu) return false;
  std::vector<unsigned char> header;
  header.push_back('B');
  header.push_back('M');
  put32(header, static_cast<std::uint32_t>(54 + dataSize));
  put32(header, 0);
  put32(header, 54);  // pixels follow the two headers
  put32(header, 40);
  put32(header, static_cast<std::uint32_t>(image.width));
  put32(header, static_cast<std::uint32_t>(image.height));  // positive: bottom-up
  put16(header, 1);
  put16(header, 24);
  put32(header, 0);  // BI_RGB
  put32(header, static_cast<std::uint32_t>(dataSize));
  put32(header, 3780);  // 96 dots per inch
  put32(header, 3780);
  put32(header, 0);
  put32(header, 0);
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  // The padding bytes past 3*width are never overwritten, so they stay zero in every row.
  std::vector<unsigned char> line(stride, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint32_t* row = image.row(y);
    for (int x = 0; x < image.width; ++x) {
      // Each pixel goes out as blue, green, red: the pixel's low byte first, then its next two
      // bytes.
      line[3 * x] = row[x] & 0xFF;
      line[3 * x + 1] = (row[x] >> 8) & 0xFF;
      line[3 * x + 2] = (row[x] >> 16) & 0xFF;
    }
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
  }
  return true;
}

}  // namespace win::imaging
