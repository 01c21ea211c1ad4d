/*
 * Drawing helpers for the capture overlay and magnifier. The shape, cross-hair and magnifier box
 * invert the pixels beneath them, so drawing them twice restores the screen. The size label is
 * painted opaquely, so it cannot be erased that way; placeLabel computes its position, and both
 * DrawSizeLabel and SizeLabelBox use it, so a repaint covers the same box that was drawn.
 */
#include "modules/capture/CDrawUtil.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gui/Input.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"

namespace snapdeck {

using namespace win;

bool CDrawUtil::DrawShape(HDC dc, const RECT& rect, bool withLabel, int type, int penFactor) const {
  {
    // R2_NOT with a null brush inverts only the outline, and PS_INSIDEFRAME keeps the pen inside
    // the rectangle.
    const int previousMix = SetROP2(dc, R2_NOT);
    const SelectGuard selectBrush(dc, GetStockObject(NULL_BRUSH));
    UniquePen pen(CreatePen(PS_INSIDEFRAME, penFactor * GetSystemMetrics(SM_CXBORDER), RGB(0, 0, 0)));
    // The guards are declared after the pen, so they are destroyed first: the pen is deselected
    // before it is deleted.
    const SelectGuard selectPen(dc, pen.get());
    switch (type) {
      case Ellipse: win::Ellipse(dc, rect.left, rect.top, rect.right, rect.bottom); break;
      case Rectangle: win::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom); break;
      case RoundRectangle: RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 25, 25); break;
      default: break;
    }
    SetROP2(dc, previousMix);
  }
  // This runs after the raster operation is restored, so the label is painted opaquely. An unknown
  // type draws nothing but still returns true.
  if (withLabel) DrawSizeLabel(dc, rect, false);
  return true;
}

namespace {

struct Label {
  // 32 chars hold "%dx%d" for any two ints (at most 23 chars).
  char text[32];
  int length = 0;
  RECT box{};
};

Label placeLabel(HDC dc, const RECT& rect, int a, int b) {
  Label label;
  label.length = std::snprintf(label.text, sizeof label.text, "%dx%d", a, b);
  SIZE extent;
  GetTextExtentPoint32A(dc, label.text, label.length, &extent);
  const int tw = extent.cx, th = extent.cy;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int x = 0, y = 0;
  // Example: a 100x40 rectangle at (10,10) with 50x16 text: 100 < 150 and 40 < 48, so the label
  // goes to (|10-50|, |10-16|) = (40, 6).
  if (width < 3 * tw && height < 3 * th) {
    // Above and to the left; at the screen's edges the absolute value
    // mirrors it into the screen.
    x = std::abs(rect.left - tw);
    y = std::abs(rect.top - th);
  } else {
    x = std::abs(rect.left + rect.right - tw) / 2;
    y = std::abs(rect.top + rect.bottom - th) / 2;
  }
  label.box = RECT{x, y, x + tw, y + th};
  return label;
}

}  // namespace

void CDrawUtil::DrawSizeLabel(HDC dc, const RECT& rect, bool cursorMode) const {
  // The absolute value allows rectangles dragged up or left. In cursor mode, only the text
  // changes; the placement still follows `rect`.
  int a = std::abs(rect.right - rect.left), b = std::abs(rect.bottom - rect.top);
  if (cursorMode) {
    POINT cursor;
    GetCursorPos(&cursor);
    a = cursor.x;
    b = cursor.y;
  }
  const Label label = placeLabel(dc, rect, a, b);
  const COLORREF previousText = SetTextColor(dc, RGB(255, 255, 255));
  const COLORREF previousBack = SetBkColor(dc, RGB(0, 0, 0));
  ExtTextOutA(dc, label.box.left, label.box.top, 0, nullptr, label.text, static_cast<UINT>(label.length), nullptr);
  SetBkColor(dc, previousBack);
  SetTextColor(dc, previousText);
}

RECT CDrawUtil::SizeLabelBox(HDC dc, const RECT& rect) const {
  return placeLabel(dc, rect, std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top)).box;
}

void CDrawUtil::DrawCrossHair(HDC dc, POINT point, SIZE area, bool withLabel) const {
  PatBlt(dc, 0, point.y, area.cx, 1, DSTINVERT);
  PatBlt(dc, point.x, 0, 1, area.cy, DSTINVERT);
  // The rectangle spans from the origin to the point, so the cursor-mode label sits up-left of, or
  // centred on, that corner.
  if (withLabel) DrawSizeLabel(dc, RECT{0, 0, point.x, point.y}, true);
}

bool CDrawUtil::DrawMagnifier(HDC target, SIZE targetSize, HDC source, SIZE sourceSize, POINT centre, int factor,
                              bool withCrossHair, bool withLabel) const {
  const int dw = targetSize.cx, dh = targetSize.cy;
  const int f = factor > 0 ? factor : 1;
  // Half the source window, plus one. Example: a 200x200 target at factor 4 gives hw = 26. A
  // centre at (10,500) in a 1920x1080 source is clamped to x = 26, so the 52x52 block at (0,474)
  // is stretched over the target.
  const int hw = (dw / f) / 2 + 1, hh = (dh / f) / 2 + 1;
  const int x = centre.x < hw ? hw : centre.x > sourceSize.cx - hw ? sourceSize.cx - hw : centre.x;
  const int y = centre.y < hh ? hh : centre.y > sourceSize.cy - hh ? sourceSize.cy - hh : centre.y;
  // COLORONCOLOR drops pixels instead of blending them, so each source pixel stays a sharp block.
  const int previousStretch = SetStretchBltMode(target, COLORONCOLOR);
  StretchBlt(target, 0, 0, dw, dh, source, x - hw, y - hh, 2 * hw, 2 * hh, SRCCOPY);
  SetStretchBltMode(target, previousStretch);
  if (withCrossHair) {
    DrawCrossHair(target, POINT{dw / 2, dh / 2}, targetSize, withLabel);
    const int previousMix = SetROP2(target, R2_NOT);
    // Inverts a box f−1 pixels wide at the centre, marking one magnified source pixel.
    win::Rectangle(target, dw / 2, dh / 2, dw / 2 + f - 1, dh / 2 + f - 1);
    SetROP2(target, previousMix);
  }
  return true;
}

}  // namespace snapdeck
