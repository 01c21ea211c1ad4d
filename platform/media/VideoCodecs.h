#pragma once
// The codecs this platform has on hand for compressed AVI streams:
//
//   "DIB " uncompressed frames, as captured;
//   "MJPG" Motion JPEG (every frame a JPEG image, libjpeg-turbo);
//   "IV32" the old Indeo video codec has no encoder on Linux, so Motion JPEG
//          stands in for it; the stream then says "MJPG", as a file is only
//          worth writing if players can read it back;
//   "ZMBV" the Zip Motion Blocks Video codec: lossless, 32-bit, zlib, with
//          key frames and delta frames that carry only the 16×16 blocks that
//          changed since the frame before.
//
// Any other code is a codec that is not installed (AVIERR_NOCOMPRESSOR).
// The source of a video codec is a stream of uncompressed 24- or 32-bit
// bottom-up frames; quality 0 to 10000 maps to JPEG quality 1 to 100.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/MediaTypes.h"

namespace media {

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // The compression written to the stream's format and header.
  virtual FOURCC compression() const = 0;
  // Whether the codec makes delta frames; when not, every frame is a key
  // frame.
  virtual bool temporal() const { return false; }
  // One frame in the source's layout; false when the codec fails.  A delta
  // frame (keyFrame false) describes the frame against the one encoded just
  // before it, so frames go in order from a key frame.
  virtual bool encode(const BITMAPINFOHEADER& source, const BYTE* frame, DWORD quality, bool keyFrame,
                      std::vector<BYTE>& out) = 0;
};

// Null when no codec of that code is installed.
std::unique_ptr<VideoEncoder> openVideoEncoder(FOURCC handler);

}  // namespace media
