/*
 * Draws the capture annotations through one shared path: Draw selects a pen of the item's width
 * and colour with a hollow brush, sets the mix mode for a rubber band or the final form, calls the
 * shape's own DrawShape and then restores the mix mode it found. Each shape uses its two points;
 * the free curve also keeps the points it has grown through, and the text item keeps its own font
 * and typed text.
 */
#include "modules/capture/TSubItem.h"

#include <algorithm>

#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"

namespace snapdeck {

using namespace win;

TSubItem::TSubItem(int width, COLORREF colour, POINT first, POINT second)
    : width(width), colour(colour), first(first), second(second) {}

void TSubItem::Draw(HDC dc, bool rubber) {
  // PS_INSIDEFRAME keeps a wide pen inside the bounding box of rectangles and ellipses; width 3
  // with a border metric of 1 gives a 3-pixel pen.
  UniquePen pen(CreatePen(PS_INSIDEFRAME, width * GetSystemMetrics(SM_CXBORDER), colour));
  const SelectGuard selectPen(dc, pen.get());
  const SelectGuard selectBrush(dc, GetStockObject(NULL_BRUSH));
  // The previous mix mode is kept so the caller's DC is left in the mode it had.
  const int previousMix = SetROP2(dc, rubber ? R2_NOTXORPEN : R2_COPYPEN);
  DrawShape(dc, rubber);
  SetROP2(dc, previousMix);
}

void TSubItem_Line::DrawShape(HDC dc, bool) {
  MoveToEx(dc, first.x, first.y, nullptr);
  LineTo(dc, second.x, second.y);
}

void TSubItem_Rect::DrawShape(HDC dc, bool) { Rectangle(dc, first.x, first.y, second.x, second.y); }

// Corners are rounded with a 5 by 5 ellipse.
void TSubItem_Rect2::DrawShape(HDC dc, bool) { RoundRect(dc, first.x, first.y, second.x, second.y, 5, 5); }

void TSubItem_Circle::DrawShape(HDC dc, bool) { Ellipse(dc, first.x, first.y, second.x, second.y); }

TSubItem_Sribble::TSubItem_Sribble(int width, COLORREF colour, POINT first, POINT second)
    : TSubItem(width, colour, first, second), points_{first} {}

void TSubItem_Sribble::DrawShape(HDC dc, bool rubber) {
  if (!rubber) {
    Polyline(dc, points_.data(), static_cast<int>(points_.size()));
    return;
  }
  const POINT last = points_.back();
  // An unchanged second point adds nothing, so no repeated point is stored.
  if (second == last) return;
  // Copy mode overrides Draw's inverting mode so the segment stays; Draw restores the earlier mode
  // afterwards. From points [(0,0)] and second (5,3), the segment (0,0)-(5,3) is drawn and (5,3)
  // is stored.
  SetROP2(dc, R2_COPYPEN);
  MoveToEx(dc, last.x, last.y, nullptr);
  LineTo(dc, second.x, second.y);
  points_.push_back(second);
}

TSubItem_Text::TSubItem_Text(int width, COLORREF colour, POINT first, POINT second, HFONT font)
    : TSubItem(width, colour, first, second), font_(font) {}

// A drag from (50,40) to (10,20) gives the box (10,20,50,40).
RECT TSubItem_Text::box() const {
  return RECT{std::min(first.x, second.x), std::min(first.y, second.y), std::max(first.x, second.x),
              std::max(first.y, second.y)};
}

void TSubItem_Text::DrawShape(HDC dc, bool rubber) {
  if (rubber) {
    // Drawn in the mix mode and with the brush Draw selected: inverting, no fill.
    UniquePen dashes(CreatePen(PS_DASHDOT, GetSystemMetrics(SM_CXBORDER), RGB(0, 0, 0)));
    const SelectGuard selectPen(dc, dashes.get());
    Rectangle(dc, first.x, first.y, second.x, second.y);
    return;
  }
  // A drag up or to the left gives the same box as the other way round.
  RECT rect = box();
  const SelectGuard selectFont(dc, font_.get());
  const COLORREF previousColour = SetTextColor(dc, colour);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SetBkMode(dc, previousMode);
  SetTextColor(dc, previousColour);
}

}  // namespace snapdeck
