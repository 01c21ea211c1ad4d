#include "modules/capture/TSubItem.h"

#include "platform/gui/Gdi.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"

namespace snapdeck {

using namespace win;

void TSubItem::Draw(HDC dc, bool rubber) {
  const HPEN pen = CreatePen(PS_INSIDEFRAME, width * GetSystemMetrics(SM_CXBORDER), colour);
  const HGDIOBJ oldPen = SelectObject(dc, asObject(pen));
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int oldMix = SetROP2(dc, rubber ? R2_NOTXORPEN : R2_COPYPEN);
  DrawShape(dc, rubber);
  SetROP2(dc, oldMix);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(asObject(pen));
}

void TSubItem_Line::DrawShape(HDC dc, bool) {
  MoveToEx(dc, first.x, first.y, nullptr);
  LineTo(dc, second.x, second.y);
}

void TSubItem_Rect::DrawShape(HDC dc, bool) { Rectangle(dc, first.x, first.y, second.x, second.y); }

void TSubItem_Rect2::DrawShape(HDC dc, bool) {
  RoundRect(dc, first.x, first.y, second.x, second.y, 5, 5);
}

void TSubItem_Circle::DrawShape(HDC dc, bool) { Ellipse(dc, first.x, first.y, second.x, second.y); }

void TSubItem_Sribble::DrawShape(HDC dc, bool rubber) {
  if (!rubber) {
    Polyline(dc, points.data(), static_cast<int>(points.size()));
    return;
  }
  const POINT last = points.back();
  if (last.x == second.x && last.y == second.y) return;
  SetROP2(dc, R2_COPYPEN);
  MoveToEx(dc, last.x, last.y, nullptr);
  LineTo(dc, second.x, second.y);
  points.push_back(second);
}

TSubItem_Text::~TSubItem_Text() {
  if (font) DeleteObject(asObject(font));
}

void TSubItem_Text::DrawShape(HDC dc, bool rubber) {
  if (rubber) {
    const HPEN pen = CreatePen(PS_DASHDOT, GetSystemMetrics(SM_CXBORDER), 0);
    const HGDIOBJ old = SelectObject(dc, asObject(pen));
    Rectangle(dc, first.x, first.y, second.x, second.y);
    SelectObject(dc, old);
    DeleteObject(asObject(pen));
    return;
  }
  const HGDIOBJ old = SelectObject(dc, asObject(font));
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  RECT box{first.x, first.y, second.x, second.y};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, old);
}

}  // namespace snapdeck
