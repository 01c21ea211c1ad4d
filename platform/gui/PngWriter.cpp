/*
 * Writes an Image to an open stream as an 8-bit, non-interlaced RGB PNG through libpng, converting
 * one row at a time into a single reused line buffer.
 */
#include <csetjmp>
#include <vector>

#include <png.h>

#include "platform/gui/internal/ImageWriters.h"

namespace win::imaging {
namespace {

// libpng reports errors by long jump; the caller's frame holds nothing
// that needs destroying, so the jump is safe.
bool writeRows(png_structp png, png_infop info, const Image& image, std::vector<png_byte>& line) {
  // setjmp returns nonzero when libpng jumps back after an error, and the write then reports
  // failure.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* row = image.row(y);
    for (int x = 0; x < image.width; ++x) {
      // Each 0x00RRGGBB pixel becomes three bytes: 0x123456 gives 0x12, 0x34, 0x56.
      line[3 * x] = (row[x] >> 16) & 0xFF;
      line[3 * x + 1] = (row[x] >> 8) & 0xFF;
      line[3 * x + 2] = row[x] & 0xFF;
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool writePng(std::FILE* file, const Image& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  png_init_io(png, file);
  // Three bytes per pixel for one row, allocated before writeRows sets its jump point.
  std::vector<png_byte> line(static_cast<std::size_t>(image.width) * 3);
  const bool ok = writeRows(png, info, image, line);
  png_destroy_write_struct(&png, &info);
  // Also fails when the stream's error flag is set after writing.
  return ok && !std::ferror(file);
}

}  // namespace win::imaging
