/*
 * Supplies the shared pieces the control classes are built from. It keeps a fixed table of system
 * colours and a lazily filled brush cache, and gives a base control that keeps its own font and
 * text. It wraps a control object as a window procedure that holds the object alive during each
 * call, and decodes message parameters. The drawing helpers fill, frame and etch in those colours
 * and draw or measure UTF-16 text through the narrow GDI calls after converting it to UTF-8.
 */
#include "platform/gui/internal/ControlParts.h"

#include <iterator>

#include <utf8.h>

#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"

namespace win {

// A fixed palette rather than a live theme; any index not listed, including out-of-range ones,
// comes back black.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    default: return RGB(0, 0, 0);
  }
}

HBRUSH GetSysColorBrush(int index) {
  // One brush per colour for the life of the process, as the system's are.
  static HBRUSH brushes[32] = {};
  // The cache has 32 slots, so any index outside 0..31 gets no brush rather than a write past the
  // array.
  if (index < 0 || index >= 32) return nullptr;
  // Created on the first request and handed back on every later one; for example, COLOR_BTNFACE
  // (15) makes one brush once and reuses it.
  if (!brushes[index]) brushes[index] = CreateSolidBrush(GetSysColor(index));
  return brushes[index];
}

namespace controls {

// The base class stores the font itself instead of passing WM_SETFONT on, and repaints after new
// text so the control shows it at once.
LRESULT Control::fallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) {
    const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
    InvalidateRect(window, nullptr, 1);
    return result;
  }
  if (message == WM_SETFONT) {
    font_ = reinterpret_cast<HFONT>(wParam);
    // A nonzero lParam is the caller's request to redraw with the new font.
    if (lParam) InvalidateRect(window, nullptr, 1);
    return 0;
  }
  if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(font_);
  return DefWindowProcW(window, message, wParam, lParam);
}

HFONT Control::font() const {
  // With no font set yet, the stock GUI font is used, so callers always get a usable font.
  return font_ ? font_ : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Each call wraps one control object; giving every window its own object keeps their press and
// tracking states apart.
WindowProc procedureOf(std::shared_ptr<Control> control) {
  return [control](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window may go while its procedure runs; the object stays alive
    // for the call.
    const std::shared_ptr<Control> keep = control;
    return keep->handle(window, message, wParam, lParam);
  };
}

PaintScope::PaintScope(HWND window) : window_(window) {
  BeginPaint(window, &paint_);
  GetClientRect(window, &client_);
}

PaintScope::~PaintScope() { EndPaint(window_, &paint_); }

// True for the six message kinds a control sends up to its parent, which a container passes on
// rather than handles.
bool isChildNotification(UINT message) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      return true;
    default:
      return false;
  }
}

void notifyParent(HWND control, WORD code) {
  const HWND parent = GetParent(control);
  if (!parent) return;
  // The low word carries the control's ID and the high word the notification code; with no parent,
  // nothing is sent.
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               static_cast<LPARAM>(control));
}

LRESULT forwardToParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND parent = GetParent(window);
  // With no parent the message is dropped and 0 is returned.
  return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
}

POINT pointOf(LPARAM lParam) {
  const auto bits = static_cast<std::uintptr_t>(lParam);
  // The casts to signed 16 bits keep points left of or above the window negative: a low word of
  // 0xFFFF becomes x = -1, not 65535.
  return POINT{static_cast<std::int16_t>(LOWORD(bits)), static_cast<std::int16_t>(HIWORD(bits))};
}

RECT rectIn(HWND window, HWND relativeTo) {
  RECT rect{}, origin{};
  GetWindowRect(window, &rect);
  GetWindowRect(relativeTo, &origin);
  // Both rectangles are in screen coordinates, so subtracting the origin's corner gives a position
  // inside it: a window at (110, 60) against one at (100, 50) becomes (10, 10).
  OffsetRect(&rect, -origin.left, -origin.top);
  return rect;
}

void fill(HDC dc, const RECT& rect, COLORREF colour) {
  const UniqueBrush brush(CreateSolidBrush(colour));
  FillRect(dc, &rect, brush.get());
}

void frame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // Four one-pixel strips; the bottom and right ones are drawn last, so the top-right and
  // bottom-left corner pixels take bottomRight.
  if (IsRectEmpty(&r)) return;
  fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void raisedEdge(HDC dc, const RECT& rect) {
  // Light on the outer top and left, dark on the outer bottom and right, then a softer pair one
  // pixel inside.
  frame(dc, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  RECT inner = rect;
  InflateRect(&inner, -1, -1);
  frame(dc, inner, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void sunkenEdge(HDC dc, const RECT& rect) {
  // The same two rings as raisedEdge with the light and dark swapped, so the face looks pressed
  // in.
  frame(dc, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  RECT inner = rect;
  InflateRect(&inner, -1, -1);
  frame(dc, inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
}

void etchedLine(HDC dc, int x1, int y1, int x2, int y2) {
  if (y1 == y2) {
    fill(dc, RECT{x1, y1, x2, y1 + 1}, GetSysColor(COLOR_BTNSHADOW));
    fill(dc, RECT{x1, y1 + 1, x2, y1 + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
  } else {
    fill(dc, RECT{x1, y1, x1 + 1, y2}, GetSysColor(COLOR_BTNSHADOW));
    fill(dc, RECT{x1 + 1, y1, x1 + 2, y2}, GetSysColor(COLOR_BTNHIGHLIGHT));
  }
}

void drawText(HDC dc, HFONT font, std::u16string_view text, RECT rect, UINT format, COLORREF colour) {
  std::string narrow;
  // The conversion uses the unchecked routine, and the narrow DrawTextA then draws the UTF-8
  // bytes.
  utf8::unchecked::utf16to8(text.begin(), text.end(), std::back_inserter(narrow));
  const SelectGuard select(dc, font);
  const COLORREF previousColour = SetTextColor(dc, colour);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  // rect is a copy, so whatever DrawTextA does to it stays here.
  DrawTextA(dc, narrow.c_str(), static_cast<int>(narrow.size()), &rect, format);
  SetBkMode(dc, previousMode);
  SetTextColor(dc, previousColour);
}

SIZE textExtent(HFONT font, std::u16string_view text) {
  std::string narrow;
  utf8::unchecked::utf16to8(text.begin(), text.end(), std::back_inserter(narrow));
  // A memory DC made for the screen lets text be measured without any window.
  const UniqueDC dc(CreateCompatibleDC(nullptr));
  const SelectGuard select(dc.get(), font);
  SIZE extent{};
  GetTextExtentPoint32A(dc.get(), narrow.c_str(), static_cast<int>(narrow.size()), &extent);
  return extent;
}

// Two letters, one tall and one with a descender, so the height covers the font's full vertical
// extent.
int lineHeight(HFONT font) { return textExtent(font, u"Ag").cy; }

}  // namespace controls
}  // namespace win
