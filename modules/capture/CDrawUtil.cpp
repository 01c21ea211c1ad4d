#include "modules/capture/CDrawUtil.h"

#include <cstdio>
#include <cstdlib>

#include "platform/gui/Gdi.h"
#include "platform/gui/Input.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"

namespace snapdeck {

using namespace win;

bool CDrawUtil::DrawShape(HDC dc, const RECT& r, bool label, int type, int penFactor) const {
  const int oldMix = SetROP2(dc, R2_NOT);
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const HPEN pen = CreatePen(PS_INSIDEFRAME, penFactor * GetSystemMetrics(SM_CXBORDER), 0);
  const HGDIOBJ oldPen = SelectObject(dc, asObject(pen));
  if (type == 0) Ellipse(dc, r.left, r.top, r.right, r.bottom);
  if (type == 1) Rectangle(dc, r.left, r.top, r.right, r.bottom);
  if (type == 2) RoundRect(dc, r.left, r.top, r.right, r.bottom, 25, 25);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SetROP2(dc, oldMix);
  DeleteObject(asObject(pen));
  if (label) DrawSizeLabel(dc, r, false);
  return true;
}

void CDrawUtil::DrawSizeLabel(HDC dc, const RECT& r, bool cursorMode) const {
  char text[32];
  if (cursorMode) {
    POINT cursor{};
    GetCursorPos(&cursor);
    std::snprintf(text, sizeof text, "%dx%d", cursor.x, cursor.y);
  } else {
    std::snprintf(text, sizeof text, "%dx%d", std::abs(r.right - r.left), std::abs(r.bottom - r.top));
  }
  const int length = static_cast<int>(std::char_traits<char>::length(text));
  SIZE size{};
  GetTextExtentPoint32A(dc, text, length, &size);
  const bool small = std::abs(r.right - r.left) < 3 * size.cx && std::abs(r.bottom - r.top) < 3 * size.cy;
  const int x = small ? std::abs(r.left - size.cx) : std::abs(r.left + r.right - size.cx) / 2;
  const int y = small ? std::abs(r.top - size.cy) : std::abs(r.top + r.bottom - size.cy) / 2;
  SetTextColor(dc, 0xFFFFFF);
  SetBkColor(dc, 0);
  ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

void CDrawUtil::DrawCrossHair(HDC dc, POINT p, SIZE area, bool label) const {
  PatBlt(dc, 0, p.y, area.cx, 1, DSTINVERT);
  PatBlt(dc, p.x, 0, 1, area.cy, DSTINVERT);
  if (label) DrawSizeLabel(dc, RECT{0, 0, p.x, p.y}, true);
}

bool CDrawUtil::DrawMagnifier(HDC target, SIZE ts, HDC source, SIZE ss, POINT c, int f, bool crossHair,
                              bool label) const {
  const int hw = (ts.cx / f) / 2 + 1;
  const int hh = (ts.cy / f) / 2 + 1;
  const int x = c.x < hw ? hw : (c.x > ss.cx - hw ? ss.cx - hw : c.x);
  const int y = c.y < hh ? hh : (c.y > ss.cy - hh ? ss.cy - hh : c.y);
  SetStretchBltMode(target, COLORONCOLOR);
  StretchBlt(target, 0, 0, ts.cx, ts.cy, source, x - hw, y - hh, 2 * hw, 2 * hh, SRCCOPY);
  if (crossHair) {
    DrawCrossHair(target, POINT{ts.cx / 2, ts.cy / 2}, ts, label);
    SetROP2(target, R2_NOT);
    Rectangle(target, ts.cx / 2, ts.cy / 2, ts.cx / 2 + f - 1, ts.cy / 2 + f - 1);
  }
  return true;
}

}  // namespace snapdeck
