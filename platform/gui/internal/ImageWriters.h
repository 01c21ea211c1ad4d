#pragma once
// The image encoders behind the GDI+ stand-in.  Each writes one image to an
// open file, row by row, and reports whether every byte went out.

#include <cstdint>
#include <cstdio>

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

}  // namespace win::imaging
