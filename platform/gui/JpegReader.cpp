/*
 * Decodes a JPEG from an open stdio file into a Decoded image of packed 0xRRGGBB pixels. readJpeg
 * keeps the libjpeg state, the error record and the row buffer on its own stack and always
 * destroys the decompressor afterwards. decompress sets the setjmp point that libjpeg errors jump
 * back to, asks for RGB output, checks the size and converts one scanline at a time.
 */
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/gui/internal/ImageWriters.h"
#include "platform/gui/internal/JpegErrors.h"

namespace win::imaging {
namespace {

// The pixels live in the caller's object, so the long jump skips no
// destructor of this frame.
bool decompress(jpeg_decompress_struct* jpeg, JpegErrors* errors, std::FILE* file, int largest, Decoded* out,
                std::vector<JSAMPLE>* line) {
  // A libjpeg error lands here with a nonzero value. `out` may then be partly filled, but readJpeg
  // throws it away.
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(jpeg);
  jpeg_stdio_src(jpeg, file);
  jpeg_read_header(jpeg, TRUE);
  jpeg->out_color_space = JCS_RGB;
  jpeg_start_decompress(jpeg);
  const int width = static_cast<int>(jpeg->output_width);
  const int height = static_cast<int>(jpeg->output_height);
  // Each side must lie in 1..largest. With largest 4096, a 5000 by 10 image is refused before any
  // pixel storage is allocated.
  if (width <= 0 || height <= 0 || width > largest || height > largest || jpeg->output_components != 3) return false;
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<std::size_t>(width) * height, 0);
  line->assign(static_cast<std::size_t>(width) * 3, 0);
  while (jpeg->output_scanline < jpeg->output_height) {
    // Read before jpeg_read_scanlines, which advances output_scanline.
    const int y = static_cast<int>(jpeg->output_scanline);
    JSAMPROW rows[1] = {line->data()};
    jpeg_read_scanlines(jpeg, rows, 1);
    for (int x = 0; x < width; ++x) {
      const JSAMPLE* p = line->data() + 3 * x;
      // Bytes (0x12, 0x34, 0x56) become 0x00123456.
      out->pixels[static_cast<std::size_t>(y) * width + x] =
          (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    }
  }
  jpeg_finish_decompress(jpeg);
  return true;
}

}  // namespace

std::optional<Decoded> readJpeg(std::FILE* file, int largest) {
  jpeg_decompress_struct jpeg{};
  JpegErrors errors{};
  jpeg.err = useJpegErrors(&errors);
  Decoded decoded;
  std::vector<JSAMPLE> line;
  const bool ok = decompress(&jpeg, &errors, file, largest, &decoded, &line);
  // Runs on the success, refusal and error paths alike.
  jpeg_destroy_decompress(&jpeg);
  if (!ok) return std::nullopt;
  return decoded;
}

}  // namespace win::imaging
