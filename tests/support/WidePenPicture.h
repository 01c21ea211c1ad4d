#pragma once
// A clipboard picture of about 200 bytes that draws a zig-zag with a pen
// 2050 units wide over its whole 1000 by 800 pixels: every pixel is the
// pen's red.  Stamping such a pen square by square along its lines took
// minutes; it must cost what the picture's pixels cost.

#include <vector>

#include "platform/gui/Metafile.h"

namespace qvtest {

inline constexpr int kWidePenPictureWidth = 1000;
inline constexpr int kWidePenPictureHeight = 800;
inline constexpr int kWidePen = 2050;

inline std::vector<win::BYTE> widePenMetafile() {
  win::MetafileWriter metafile;
  metafile.record(0x0103, {8});           // MM_ANISOTROPIC
  metafile.record(0x020C, {800, 1000});   // window extent y, x: one unit a pixel
  metafile.createPen(0, kWidePen, 0x0000FF);  // PS_SOLID, red
  metafile.record(0x012D, {0});
  metafile.record(0x0214, {0, 0});        // MoveTo(0, 0): y, x
  for (int i = 1; i <= 12; ++i) {
    // LineTo(x, y) as y, x: down and up across the picture.
    metafile.record(0x0213, {static_cast<win::WORD>(i % 2 ? 800 : 0), static_cast<win::WORD>(i * 80)});
  }
  return metafile.bytes();
}

}  // namespace qvtest
