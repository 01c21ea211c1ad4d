#include <csetjmp>
#include <vector>

#include <png.h>

#include "platform/gui/internal/ImageWriters.h"

namespace win::imaging {
namespace {

// The rows libpng fills and its pointers to them.
struct Rows {
  std::vector<std::vector<png_byte>> bytes;
  std::vector<png_bytep> pointers;
};

// libpng reports errors by long jump; this frame keeps its buffers in the
// caller's objects, so the jump skips no destructor.
bool readRows(png_structp png, png_infop info, int largest, Decoded* out, Rows* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > static_cast<png_uint_32>(largest) ||
      height > static_cast<png_uint_32>(largest)) {
    return false;
  }
  // Every colour type and depth as 8-bit RGB; transparency is dropped.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pixels.assign(static_cast<std::size_t>(width) * height, 0);
  rows->bytes.assign(height, std::vector<png_byte>(png_get_rowbytes(png, info)));
  for (auto& row : rows->bytes) rows->pointers.push_back(row.data());
  png_read_image(png, rows->pointers.data());
  for (png_uint_32 y = 0; y < height; ++y) {
    const png_byte* row = rows->bytes[y].data();
    for (png_uint_32 x = 0; x < width; ++x) {
      out->pixels[static_cast<std::size_t>(y) * width + x] =
          (static_cast<std::uint32_t>(row[3 * x]) << 16) | (row[3 * x + 1] << 8) | row[3 * x + 2];
    }
  }
  return true;
}

}  // namespace

std::optional<Decoded> readPng(std::FILE* file, int largest) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  png_init_io(png, file);
  Decoded decoded;
  Rows rows;
  const bool ok = readRows(png, info, largest, &decoded, &rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return std::nullopt;
  return decoded;
}

}  // namespace win::imaging
