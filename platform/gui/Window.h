#pragma once
// The window system over the window table (platform/win/WindowTable.h):
// visibility, placement, Z order, activation, focus, enumeration and hit
// testing, window text and control ids, and the update region that drives
// WM_PAINT.  Nothing is drawn here; a window draws through a device context
// (Paint.h) onto the virtual screen.
//
// Simplifications, on purpose: a window's client area is its whole window
// rectangle (no frame or caption of its own), and a minimised window is
// parked at (-32000, -32000) as on Windows, so hit tests never find it.
// The functions keep their Windows names and contracts, because the capture
// module's algorithms depend on their exact meaning.

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Gdi.h"
#include "platform/gui/Messages.h"
#include "platform/win/WindowTable.h"

namespace win {

// Creates the window (WindowTable::create) and sends WM_CREATE; a window
// whose WM_CREATE gives -1 is destroyed again and 0 returned.  A window
// created visible is invalidated so that it paints.
HWND CreateWindowW(WindowTable::Spec spec);
// Destroys the windows it owns first, then sends WM_DESTROY to the window
// and its descendants (parents first) and WM_NCDESTROY (children first);
// kills its timers, drops focus, capture and activation that it held.
BOOL DestroyWindow(HWND window);

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Replaces the window procedure and gives the previous one (subclassing).
WindowProc SetWindowProc(HWND window, WindowProc proc);
LRESULT CallWindowProcW(const WindowProc& proc, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam);

// Gives whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
// The window and all its ancestors carry WS_VISIBLE.
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL BringWindowToTop(HWND window);
// Centres the window over its owner (or parent), else over the screen.
BOOL CenterWindow(HWND window);

BOOL GetWindowRect(HWND window, RECT* rect);
// (0, 0, width, height): the client area is the window rectangle.
BOOL GetClientRect(HWND window, RECT* rect);

struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);

inline constexpr UINT GW_OWNER = 4;
// GW_OWNER only.
HWND GetWindow(HWND window, UINT command);

// Top-level windows in Z order, topmost first, hidden ones included.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM data);
// The deepest visible, enabled-or-not window under a screen point, in Z
// order; the desktop when none.  Windows both layered and transparent
// (WS_EX_LAYERED | WS_EX_TRANSPARENT), with what they hold, are passed
// over: the mouse goes to what lies beneath them.
HWND WindowFromPoint(POINT point);

HWND GetActiveWindow();
// Activates a top-level window of the calling thread (also the foreground
// window) and brings it to the top of its band.  Gives the previous one.
HWND SetActiveWindow(HWND window);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetFocus();
// Gives the previous focus.  The focus window receives keyboard input.
HWND SetFocus(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

BOOL SetWindowTextW(HWND window, std::u16string_view text);
std::u16string GetWindowTextW(HWND window);
// Narrow text is UTF-8.
BOOL SetWindowTextA(HWND window, std::string_view text);
std::string GetWindowTextA(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);

// What the screen shows as windows, for a page or a test that looks before
// it acts: the visible top-level windows, topmost first, each with its
// visible children in creation order.
struct WindowInfo {
  HWND handle = 0;
  std::u16string className;
  std::u16string text;
  int id = 0;
  RECT rect;  // screen pixels
  std::vector<WindowInfo> children;
};
std::vector<WindowInfo> DescribeWindows();

// The update region is kept as one bounding rectangle in client
// coordinates.  (InvalidateRect lives in WindowTable.h.)
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);

}  // namespace win
