#pragma once
// The image encoders behind the GDI+ stand-in, and the decoders behind the
// picture files.  Each writes one image to an open file, row by row, and
// reports whether every byte went out; each reader gives the pixels or
// nothing.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/File.h"

namespace win::imaging {

// Pixels 0x00RRGGBB, top row first.
struct Image {
  int width = 0;
  int height = 0;
  const std::uint32_t* pixels = nullptr;
  const std::uint32_t* row(int y) const { return pixels + static_cast<std::size_t>(y) * width; }
};

// 24 bits per pixel, bottom-up rows, no compression.
bool writeBmp(std::FILE* file, const Image& image);
// 8-bit RGB, no interlacing (libpng).
bool writePng(std::FILE* file, const Image& image);
// Baseline RGB at the given quality (libjpeg-turbo).
bool writeJpeg(std::FILE* file, const Image& image, int quality);

// Writes an image file through `encode`: the name (in the system's narrow
// form) is made or emptied with `access`, one of File's truncating modes,
// so a link or another user's file is refused as File refuses it.  The file
// is removed again when the stream or the encoder fails, as a cut image
// would pass for the picture.  False, with the last error set, on failure.
bool writeImageFile(const std::string& native, File::Access access, const std::function<bool(std::FILE*)>& encode);

// Pixels 0x00RRGGBB, top row first.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
// Any PNG (libpng turns it into 8-bit RGB) and any JPEG libjpeg-turbo
// reads; nothing for a broken file or one with a side above `largest`.
std::optional<Decoded> readPng(std::FILE* file, int largest);
std::optional<Decoded> readJpeg(std::FILE* file, int largest);

}  // namespace win::imaging
