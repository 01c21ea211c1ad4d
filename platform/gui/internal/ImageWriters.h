#pragma once
// The image encoders behind the GDI+ stand-in, and the decoders behind the
// picture files.  Each writes one image to an open file, row by row, and
// reports whether every byte went out; each reader gives the pixels or
// nothing.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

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
