#pragma once
// Painting a window in answer to WM_PAINT.  BeginPaint takes the update
// region (erasing through WM_ERASEBKGND when asked) and gives a window DC
// (Screen.h) clipped to it; EndPaint gives it back.  The screen has no Z order of its
// own, so EndPaint has every window above the painted area (top-level
// windows higher in Z order, and the window's own children) repaint its
// part: the screen ends up as the windows' stacking shows it.

#include "platform/gui/GdiTypes.h"
#include "platform/base/WinTypes.h"

namespace win {

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = 0;  // the background still needs erasing (WM_ERASEBKGND gave 0)
  RECT rcPaint;     // client coordinates
};

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

}  // namespace win
