#pragma once
// A clipboard picture of about 200 bytes that draws lines from corner to
// corner of its 1000 by 800 pixels with a pen 2050 units wide: every pixel
// is the pen's red.  Stamping such a pen square by square along its lines
// took over ten seconds; drawing it must cost what the picture's pixels
// cost.

#include <vector>

#include "platform/gui/GdiTypes.h"
#include "platform/gui/Metafile.h"

namespace qvtest {

inline constexpr int kWidePenPictureWidth = 1000;
inline constexpr int kWidePenPictureHeight = 800;
inline constexpr int kWidePen = 2050;

inline std::vector<win::BYTE> widePenMetafile() {
  win::MetafileWriter metafile;
  metafile.record(0x0103, {win::MM_ANISOTROPIC});
  metafile.record(0x020C, {kWidePenPictureHeight, kWidePenPictureWidth});  // window extent y, x: a unit a pixel
  metafile.createPen(win::PS_SOLID, kWidePen, win::RGB(255, 0, 0));
  metafile.record(0x012D, {0});
  metafile.record(0x0214, {0, 0});  // MoveTo(0, 0): y, x
  // LineTo(x, y) as y, x: the four corners in turn, across and along.
  const win::WORD corners[4][2] = {{kWidePenPictureHeight, kWidePenPictureWidth},
                                   {0, kWidePenPictureWidth},
                                   {kWidePenPictureHeight, 0},
                                   {0, 0}};
  for (int i = 0; i < 12; ++i) metafile.record(0x0213, {corners[i % 4][0], corners[i % 4][1]});
  return metafile.bytes();
}

}  // namespace qvtest
