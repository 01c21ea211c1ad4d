#pragma once
// The screen: one surface of pixels that the whole process shares, the
// primary monitor of this headless system.  Tests and the page host fill it
// with a picture; a screen DC reads and draws on it, and a window's DC draws
// on it at the window's place, so that what a window paints is what a later
// grab of the screen sees (there is no z-order: the latest painting wins).

#include <cstdint>
#include <vector>

#include "platform/gui/GdiTypes.h"

namespace win {

// SM_CXSCREEN, SM_CYSCREEN: the screen's size; SM_CXBORDER, SM_CYBORDER: 1.
int GetSystemMetrics(int index);

// The screen DC for window 0 (or the desktop window); else a DC whose
// logical (0, 0) is the window's top-left corner, clipped to the window.
// Null for a window that does not exist.  Release with ReleaseDC.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

class Screen {
 public:
  // Sets the size (1920 by 1080 at first) and fills the screen black.
  static void resize(int width, int height);
  static int width();
  static int height();
  // Pixels as COLORREF (0x00BBGGRR), as GetPixel gives them.
  static void fill(COLORREF colour);
  static void fillRect(const RECT& rect, COLORREF colour);
  static COLORREF pixel(int x, int y);  // CLR_INVALID outside
  // Whole rows, top first, 0x00RRGGBB (a 32-bit DIB's order).
  static std::vector<std::uint32_t> pixels();
};

// Holds a window's or the screen's DC for one scope.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetWindowDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

}  // namespace win
