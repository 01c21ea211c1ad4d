#pragma once
// The window system as the plug-in sees it: a table of window handles with
// their parent, class name, styles, owning thread and process, and screen
// rectangle.  Nothing is drawn; invalidations and repaints are recorded so
// tests can see what was asked for.  Children are kept in creation order,
// which is the order EnumChildWindows visits them in (depth-first).
//
// The functions keep their Windows names and contracts because the drop
// target's window search and the transparency change depend on them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace win {

inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr LONG WS_EX_TOPMOST = 0x00000008;
inline constexpr LONG WS_EX_TRANSPARENT = 0x00000020;

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
// A window procedure, called by SendMessageW outside the table's lock.
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

HWND GetParent(HWND window);
HWND GetDesktopWindow();
BOOL IsWindow(HWND window);
// GWL_STYLE and GWL_EXSTYLE only; a bad window or index gives 0.
LONG GetWindowLongW(HWND window, int index);
// Gives the previous value.
LONG SetWindowLongW(HWND window, int index, LONG value);
// rect null: the whole client area.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
// Every descendant of `parent`, depth-first, until the callback gives 0.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data);
// Copies at most size-1 units and terminates; gives the units copied.
int GetClassNameW(HWND window, char16_t* buffer, int size);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
BOOL ScreenToClient(HWND window, POINT* point);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The old-style WM_DROPFILES switch of a window.
void DragAcceptFiles(HWND window, BOOL accept);

class WindowTable {
 public:
  struct Spec {
    HWND parent = 0;
    std::u16string className;
    LONG style = 0;
    LONG exStyle = 0;
    DWORD threadId = 0;   // 0: the calling thread
    DWORD processId = 0;  // 0: this process
    RECT screenRect;
    WindowProc proc;
    HWND owner = 0;       // top-level windows: the owner (kept above it, destroyed with it)
    std::u16string text;  // the caption, or a control's text
    int id = 0;           // a child's control id
  };
  struct Invalidation {
    std::optional<RECT> rect;  // none: the whole window
    bool erase = false;
  };
  struct Message {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };

  // 0 when the parent is given but does not exist.
  static HWND create(Spec spec);
  // Removes the window and all its descendants.
  static void destroy(HWND window);
  // Removes every window but the desktop and forgets the records.  The
  // desktop keeps its rectangle.
  static void reset();
  // The desktop window's rectangle: the primary screen (the virtual
  // screen's owner sets it when it changes size).
  static void setDesktopRect(RECT rect);

  static std::vector<Invalidation> invalidations(HWND window);
  static int updateCount(HWND window);
  static std::vector<Message> messages(HWND window);
  static bool acceptsDroppedFiles(HWND window);
};

}  // namespace win
