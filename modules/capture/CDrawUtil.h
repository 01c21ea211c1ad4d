#pragma once
// Drawing shared by the overlay and the magnifier.

#include "platform/gui/GdiTypes.h"

namespace snapdeck {

class CDrawUtil {
 public:
  virtual ~CDrawUtil() = default;
  // Type 0 ellipse, 1 rectangle, 2 rounded rectangle; inverting.
  bool DrawShape(win::HDC dc, const win::RECT& rect, bool label, int type, int penFactor) const;
  void DrawSizeLabel(win::HDC dc, const win::RECT& rect, bool cursorMode) const;
  void DrawCrossHair(win::HDC dc, win::POINT point, win::SIZE area, bool label) const;
  bool DrawMagnifier(win::HDC target, win::SIZE targetSize, win::HDC source, win::SIZE sourceSize,
                     win::POINT centre, int factor, bool crossHair, bool label) const;
};

}  // namespace snapdeck
