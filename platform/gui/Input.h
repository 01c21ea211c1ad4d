#pragma once
// The user's hands: the mouse, the keyboard and the cursor.  Tests and the
// page host queue what the user does (ScriptedInput); GetMessageW hands it
// out as input messages when the program waits (MessageQueue.h).  Mouse
// messages go to the window holding the mouse capture, else to the window
// under the cursor, which first gets WM_SETCURSOR; keys go to the focus
// window, else the active one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/Messages.h"
#include "platform/base/WinTypes.h"

namespace win {

class ScriptedInput {
 public:
  // The cursor jumps there: one mouse move.
  static void moveTo(int x, int y);
  // The cursor travels there from wherever it is then, a move per 8
  // pixels, as a hand moves it (windows that keep away from the cursor get
  // the chance to).  It stops at the screen's edges as a real pointer does,
  // sliding along an edge while the other axis still has way to go, so a
  // glide far past the screen costs no more moves than one to its edge.
  // click, rightClick, doubleClick and drag glide.
  static void glideTo(int x, int y);
  static void leftDown();
  static void leftUp();
  static void rightDown();
  static void rightUp();
  // Glide there, then press and release.
  static void click(int x, int y);
  static void rightClick(int x, int y);
  // Down, up, WM_LBUTTONDBLCLK, up.
  static void doubleClick(int x, int y);
  // Glide to `from`, press, glide to `to`, release.
  static void drag(POINT from, POINT to);
  static void keyDown(UINT key);
  static void keyUp(UINT key);
  static void key(UINT key);  // down and up
  // One WM_CHAR per UTF-16 unit, to the focus window.
  static void type(std::u16string_view text);
  // The user waits: the virtual clock moves on, timers fall due.
  static void wait(DWORD milliseconds);
  // Runs `action` when the user's turn comes (for example to check the
  // screen, or to pick a list item as the user would).
  static void then(std::function<void()> action);
  // When the user's turn comes, looks for the control `id` of the visible
  // window captioned `caption` (a child window at any depth, or a toolbar
  // button with that command id), glides to its middle and clicks, as a
  // user who sees it on the screen would.  Nothing when there is none.
  static void clickControl(std::u16string caption, int id);
  // The close box of the active window (WM_SYSCOMMAND SC_CLOSE).
  static void closeActiveWindow();

  static std::size_t pending();
  // The script ran out and the user walked away (see MessageQueue.h).
  static bool ranDry();
  static void reset();
};

// The user picks a list item: selects it and tells the parent
// (WM_COMMAND with CBN_SELCHANGE), as a click in the drop-down would.
void chooseComboItem(HWND combo, int index);

// Where the control `id` of the visible window captioned `caption` lies on
// the screen (see clickControl); empty when there is none.
RECT FindControlOnScreen(std::u16string_view caption, int id);

BOOL GetCursorPos(POINT* point);
// Moves the cursor (inside the clip rectangle); sends no message.
BOOL SetCursorPos(int x, int y);
// Null frees the cursor.
BOOL ClipCursor(const RECT* rect);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
// Negative (high bit set) while the key is down.
std::int16_t GetKeyState(int key);

// Cursors and icons: a module's resources by number, and the system's.
using HINSTANCE = std::uintptr_t;
using HCURSOR = std::uint64_t;
using HICON = std::uint64_t;
inline constexpr int IDC_ARROW = 32512;
HCURSOR LoadCursorW(HINSTANCE instance, int resource);
HICON LoadIconW(HINSTANCE instance, int resource);
// Gives the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Tests: the resource number a cursor was loaded from, and whether it is a
// system cursor (loaded with no instance).
int cursorResource(HCURSOR cursor);
bool isSystemCursor(HCURSOR cursor);

}  // namespace win
