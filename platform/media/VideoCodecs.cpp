#include "platform/media/VideoCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace media {
namespace {

inline constexpr FOURCC kDib = mmioFOURCC('D', 'I', 'B', ' ');
inline constexpr FOURCC kMjpg = mmioFOURCC('M', 'J', 'P', 'G');
inline constexpr FOURCC kIndeo3 = mmioFOURCC('I', 'V', '3', '2');

class Uncompressed final : public VideoEncoder {
 public:
  FOURCC compression() const override { return BI_RGB; }
  bool encode(const BITMAPINFOHEADER& source, const BYTE* frame, DWORD, std::vector<BYTE>& out) override {
    const std::uint64_t size = dibStride(source.biWidth, source.biBitCount) * static_cast<std::uint64_t>(source.biHeight);
    out.assign(frame, frame + size);
    return true;
  }
};

// libjpeg reports a fatal error by calling error_exit, which must not
// return; it jumps back to the encoding call instead.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Kept free of C++ objects with destructors: a longjmp must skip none.
bool jpegEncode(const BYTE* frame, int width, int height, int bytesPerPixel, std::uint64_t stride, int quality,
                BYTE* row, unsigned char** bytes, unsigned long* size) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, bytes, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Bottom-up BGR(X) rows become top-down RGB.
    const BYTE* in = frame + stride * static_cast<std::uint64_t>(height - 1 - static_cast<int>(info.next_scanline));
    for (int x = 0; x < width; ++x) {
      row[3 * x] = in[bytesPerPixel * x + 2];
      row[3 * x + 1] = in[bytesPerPixel * x + 1];
      row[3 * x + 2] = in[bytesPerPixel * x];
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

class MotionJpeg final : public VideoEncoder {
 public:
  FOURCC compression() const override { return kMjpg; }
  bool encode(const BITMAPINFOHEADER& source, const BYTE* frame, DWORD quality, std::vector<BYTE>& out) override {
    const int width = source.biWidth;
    const int height = source.biHeight;
    if (width <= 0 || height <= 0 || (source.biBitCount != 24 && source.biBitCount != 32)) return false;
    // Quality -1 asks for the codec's default.
    const int jpegQuality = quality > 10000 ? 75 : std::max(1, static_cast<int>(quality / 100));
    row_.resize(static_cast<std::size_t>(width) * 3);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool done = jpegEncode(frame, width, height, source.biBitCount / 8, dibStride(width, source.biBitCount),
                                 jpegQuality, row_.data(), &bytes, &size);
    if (done) out.assign(bytes, bytes + size);
    std::free(bytes);
    return done;
  }

 private:
  std::vector<BYTE> row_;
};

}  // namespace

std::unique_ptr<VideoEncoder> openVideoEncoder(FOURCC handler) {
  if (handler == kDib || handler == BI_RGB) return std::make_unique<Uncompressed>();
  if (handler == kMjpg || handler == kIndeo3) return std::make_unique<MotionJpeg>();
  return nullptr;
}

}  // namespace media
