#pragma once
// The codecs this platform has on hand for compressed AVI streams:
//
//   "DIB " uncompressed frames, as captured;
//   "MJPG" Motion JPEG (every frame a JPEG image, libjpeg-turbo);
//   "IV32" the old Indeo video codec has no encoder on Linux, so Motion JPEG
//          stands in for it; the stream then says "MJPG", as a file is only
//          worth writing if players can read it back.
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
  // One frame in the source's layout; false when the codec fails.
  virtual bool encode(const BITMAPINFOHEADER& source, const BYTE* frame, DWORD quality,
                      std::vector<BYTE>& out) = 0;
};

// Null when no codec of that code is installed.
std::unique_ptr<VideoEncoder> openVideoEncoder(FOURCC handler);

}  // namespace media
