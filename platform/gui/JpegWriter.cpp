/*
 * Encodes an Image of packed 0xRRGGBB pixels into an open stdio file as a JPEG of the given
 * quality. writeJpeg checks the size, owns the compressor, the error record and one row buffer,
 * and always destroys the compressor. compress sets the setjmp point for libjpeg errors and feeds
 * the image row by row, unpacking each pixel into three bytes.
 */
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/gui/internal/ImageWriters.h"
#include "platform/gui/internal/JpegErrors.h"

namespace win::imaging {
namespace {

// Only plain data lives in this frame, so the long jump skips no destructor.
bool compress(jpeg_compress_struct* jpeg, JpegErrors* errors, std::FILE* file, const Image& image, int quality,
              JSAMPLE* line) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_compress(jpeg);
  jpeg_stdio_dest(jpeg, file);
  jpeg->image_width = static_cast<JDIMENSION>(image.width);
  jpeg->image_height = static_cast<JDIMENSION>(image.height);
  jpeg->input_components = 3;
  jpeg->in_color_space = JCS_RGB;
  // Must come after in_color_space, because libjpeg picks its defaults from the input color space.
  jpeg_set_defaults(jpeg);
  jpeg_set_quality(jpeg, quality, TRUE);
  jpeg_start_compress(jpeg, TRUE);
  for (int y = 0; y < image.height; ++y) {
    const std::uint32_t* row = image.row(y);
    for (int x = 0; x < image.width; ++x) {
      // 0x00123456 unpacks to the bytes 0x12, 0x34 and 0x56. The top byte is dropped.
      line[3 * x] = static_cast<JSAMPLE>((row[x] >> 16) & 0xFF);
      line[3 * x + 1] = static_cast<JSAMPLE>((row[x] >> 8) & 0xFF);
      line[3 * x + 2] = static_cast<JSAMPLE>(row[x] & 0xFF);
    }
    JSAMPROW rows[1] = {line};
    jpeg_write_scanlines(jpeg, rows, 1);
  }
  jpeg_finish_compress(jpeg);
  return true;
}

}  // namespace

bool writeJpeg(std::FILE* file, const Image& image, int quality) {
  // Refused before libjpeg is touched, so an empty or oversized image writes nothing.
  if (image.width <= 0 || image.height <= 0 || image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
    return false;
  jpeg_compress_struct jpeg{};
  JpegErrors errors{};
  jpeg.err = useJpegErrors(&errors);
  // The buffer is allocated here and passed as a raw pointer, so compress's frame holds no object
  // with a destructor.
  std::vector<JSAMPLE> line(static_cast<std::size_t>(image.width) * 3);
  const bool ok = compress(&jpeg, &errors, file, image, quality, line.data());
  jpeg_destroy_compress(&jpeg);
  // Counts as written only if compress finished and the stream's error flag is clear.
  return ok && !std::ferror(file);
}

}  // namespace win::imaging
