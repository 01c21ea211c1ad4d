#pragma once
// The overlay's and the magnifier's own drawing: the inverted hover shape
// with its size label, the cross-hair and the magnified view.  Everything
// inverts what lies under it (except the label, painted opaquely), so the
// overlay can draw and erase straight on its window.

#include "platform/gui/Gdi.h"

namespace snapdeck {

class CDrawUtil {
 public:
  enum ShapeType { Ellipse = 0, Rectangle = 1, RoundRectangle = 2 };

  virtual ~CDrawUtil() = default;

  // Inverts the outline of the shape (pen width factor × SM_CXBORDER); with
  // the label, adds the size label.  True when drawn.
  bool DrawShape(win::HDC dc, const win::RECT& rect, bool withLabel, int type, int penFactor) const;
  // "%dx%d": the rectangle's absolute size, or in cursor mode the cursor's
  // screen position; white on black, above-left of a small rectangle
  // (mirrored into the screen at its edges), else centred in it.
  void DrawSizeLabel(win::HDC dc, const win::RECT& rect, bool cursorMode) const;
  // Where DrawSizeLabel puts the label of `rect` in size mode, as measured
  // with the DC's font: what a repaint must cover to remove it.
  win::RECT SizeLabelBox(win::HDC dc, const win::RECT& rect) const;
  // Inverts one row and one column through the point across the area.
  void DrawCrossHair(win::HDC dc, win::POINT point, win::SIZE area, bool withLabel) const;
  // The source around the centre, magnified by the factor over the target;
  // the window is kept inside the source.
  bool DrawMagnifier(win::HDC target, win::SIZE targetSize, win::HDC source, win::SIZE sourceSize, win::POINT centre,
                     int factor, bool withCrossHair, bool withLabel) const;
};

}  // namespace snapdeck
