#pragma once
// What the system control classes share: the object behind each control
// window, its font, its notifications, and the drawing of faces, edges and
// text in the system colours.  Internal to platform/gui.

#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Paint.h"
#include "platform/win/WindowTable.h"

namespace win::controls {

// One control window's behaviour and state, kept alive by its procedure.
class Control {
 public:
  virtual ~Control() = default;
  // The message's answer; what a control leaves alone goes to
  // DefWindowProcW through `fallback`.
  virtual LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  // WM_SETFONT and WM_GETFONT; WM_SETTEXT repaints; everything else to
  // DefWindowProcW.
  LRESULT fallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The font set by WM_SETFONT, else the default GUI font.
  HFONT font() const;

 private:
  HFONT font_ = nullptr;
};

WindowProc procedureOf(std::shared_ptr<Control> control);

std::shared_ptr<Control> makeButton();
std::shared_ptr<Control> makeStatic();
std::shared_ptr<Control> makeEdit();
std::shared_ptr<Control> makeComboBox();
std::shared_ptr<Control> makeToolbar();
std::shared_ptr<Control> makeRebar();

// One WM_PAINT of a control: the paint DC (null when there is none) and
// the client rectangle, given back at the end of the scope.
class PaintScope {
 public:
  explicit PaintScope(HWND window);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc() const { return paint_.hdc; }
  const RECT& client() const { return client_; }
  // The background still needs erasing (nobody answered WM_ERASEBKGND).
  bool erase() const { return paint_.fErase != 0; }

 private:
  HWND window_;
  PAINTSTRUCT paint_;
  RECT client_{};
};

// What a container control (toolbar, rebar) passes on from its children
// to its own parent.
bool isChildNotification(UINT message);

// WM_COMMAND with the control's id and the code, to its parent.
void notifyParent(HWND control, WORD code);
// The parent's answer to the message (0 without a parent): how toolbars and
// rebars pass their children's notifications on.
LRESULT forwardToParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A mouse message's point, client coordinates, signed.
POINT pointOf(LPARAM lParam);
// The window's rectangle in the client coordinates of `relativeTo`.
RECT rectIn(HWND window, HWND relativeTo);

void fill(HDC dc, const RECT& rect, COLORREF colour);
// A one-pixel frame: top and left in one colour, bottom and right in the other.
void frame(HDC dc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
void raisedEdge(HDC dc, const RECT& rect);
void sunkenEdge(HDC dc, const RECT& rect);
// A groove (etched line) across or down a rectangle's middle.
void etchedLine(HDC dc, int x1, int y1, int x2, int y2);
// Text in the font and colour, transparent background; DrawTextA's format.
void drawText(HDC dc, HFONT font, std::u16string_view text, RECT rect, UINT format, COLORREF colour);
// The font's line height in pixels.
int lineHeight(HFONT font);
// A single line's size in the font.
SIZE textExtent(HFONT font, std::u16string_view text);

}  // namespace win::controls
