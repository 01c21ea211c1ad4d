#include "platform/media/VideoCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <zlib.h>

namespace media {
namespace {

inline constexpr FOURCC kDib = mmioFOURCC('D', 'I', 'B', ' ');
inline constexpr FOURCC kMjpg = mmioFOURCC('M', 'J', 'P', 'G');
inline constexpr FOURCC kIndeo3 = mmioFOURCC('I', 'V', '3', '2');
inline constexpr FOURCC kZmbv = mmioFOURCC('Z', 'M', 'B', 'V');

class Uncompressed final : public VideoEncoder {
 public:
  FOURCC compression() const override { return BI_RGB; }
  bool encode(const BITMAPINFOHEADER& source, const BYTE* frame, DWORD, bool, std::vector<BYTE>& out) override {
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
  bool encode(const BITMAPINFOHEADER& source, const BYTE* frame, DWORD quality, bool,
              std::vector<BYTE>& out) override {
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

// Zip Motion Blocks Video, 32 bits a pixel.  A frame is a flags byte (bit 0:
// key frame); a key frame adds the header {version 0.1, zlib, 32-bit format,
// block width, block height} and restarts the zlib stream.  The zlib
// stream runs on from frame to frame, each frame ending in a sync flush.
// It carries the whole picture for a key frame (top-down rows of
// little-endian 0x00RRGGBB) and, for a delta frame, two bytes a block (a
// zero motion vector, bit 0 of the first byte set when the block changed),
// padded to four bytes, then each changed block XORed with its previous
// pixels, row by row.
class ZipMotionBlocks final : public VideoEncoder {
 public:
  ZipMotionBlocks() { ready_ = deflateInit(&zip_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~ZipMotionBlocks() override {
    if (ready_) deflateEnd(&zip_);
  }
  ZipMotionBlocks(const ZipMotionBlocks&) = delete;
  ZipMotionBlocks& operator=(const ZipMotionBlocks&) = delete;

  FOURCC compression() const override { return kZmbv; }
  bool temporal() const override { return true; }

  bool encode(const BITMAPINFOHEADER& source, const BYTE* frame, DWORD, bool keyFrame,
              std::vector<BYTE>& out) override {
    if (!ready_ || source.biWidth <= 0 || source.biHeight <= 0 ||
        (source.biBitCount != 24 && source.biBitCount != 32))
      return false;
    width_ = source.biWidth;
    height_ = source.biHeight;
    toTopDownPixels(source, frame);
    // A delta frame needs the frame before it in the same size.
    if (previous_.size() != current_.size()) keyFrame = true;
    out.clear();
    out.push_back(keyFrame ? 1 : 0);
    if (keyFrame) {
      out.insert(out.end(), {0, 1, 1, kFormat32, kBlock, kBlock});
      if (deflateReset(&zip_) != Z_OK) return false;
    }
    std::vector<BYTE> delta;
    if (!keyFrame) delta = changedBlocks();
    if (!deflateFrame(keyFrame ? current_ : delta, out)) return false;
    previous_.swap(current_);
    return true;
  }

 private:
  static constexpr BYTE kFormat32 = 8;
  static constexpr BYTE kBlock = 16;

  void toTopDownPixels(const BITMAPINFOHEADER& source, const BYTE* frame) {
    const int bytesPerPixel = source.biBitCount / 8;
    const std::uint64_t stride = dibStride(width_, source.biBitCount);
    current_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    for (int y = 0; y < height_; ++y) {
      const BYTE* in = frame + stride * static_cast<std::uint64_t>(height_ - 1 - y);
      BYTE* row = current_.data() + static_cast<std::size_t>(y) * width_ * 4;
      for (int x = 0; x < width_; ++x) std::memcpy(row + 4 * x, in + bytesPerPixel * x, 3);
    }
  }

  std::vector<BYTE> changedBlocks() const {
    const int across = (width_ + kBlock - 1) / kBlock;
    const int down = (height_ + kBlock - 1) / kBlock;
    std::vector<BYTE> payload((static_cast<std::size_t>(across) * down * 2 + 3) & ~std::size_t{3}, 0);
    std::size_t block = 0;
    for (int top = 0; top < height_; top += kBlock) {
      for (int left = 0; left < width_; left += kBlock, block += 2) {
        if (!blockChanged(left, top)) continue;
        payload[block] = 1;
        appendXor(left, top, payload);
      }
    }
    return payload;
  }

  std::size_t rowBytes(int left) const { return static_cast<std::size_t>(std::min<int>(kBlock, width_ - left)) * 4; }
  std::size_t offset(int left, int y) const { return (static_cast<std::size_t>(y) * width_ + left) * 4; }

  bool blockChanged(int left, int top) const {
    for (int y = top; y < std::min<int>(top + kBlock, height_); ++y) {
      if (std::memcmp(current_.data() + offset(left, y), previous_.data() + offset(left, y), rowBytes(left)) != 0)
        return true;
    }
    return false;
  }

  void appendXor(int left, int top, std::vector<BYTE>& payload) const {
    for (int y = top; y < std::min<int>(top + kBlock, height_); ++y) {
      const std::size_t at = offset(left, y);
      for (std::size_t i = 0; i < rowBytes(left); ++i) payload.push_back(current_[at + i] ^ previous_[at + i]);
    }
  }

  bool deflateFrame(const std::vector<BYTE>& payload, std::vector<BYTE>& out) {
    zip_.next_in = const_cast<BYTE*>(payload.data());
    zip_.avail_in = static_cast<uInt>(payload.size());
    BYTE chunk[16384];
    do {
      zip_.next_out = chunk;
      zip_.avail_out = sizeof chunk;
      if (deflate(&zip_, Z_SYNC_FLUSH) == Z_STREAM_ERROR) return false;
      out.insert(out.end(), chunk, chunk + (sizeof chunk - zip_.avail_out));
    } while (zip_.avail_out == 0);
    return zip_.avail_in == 0;
  }

  z_stream zip_{};
  bool ready_ = false;
  int width_ = 0, height_ = 0;
  std::vector<BYTE> current_, previous_;
};

}  // namespace

std::unique_ptr<VideoEncoder> openVideoEncoder(FOURCC handler) {
  if (handler == kDib || handler == BI_RGB) return std::make_unique<Uncompressed>();
  if (handler == kMjpg || handler == kIndeo3) return std::make_unique<MotionJpeg>();
  if (handler == kZmbv) return std::make_unique<ZipMotionBlocks>();
  return nullptr;
}

}  // namespace media
