/*
 * Gives the window system its numeric vocabulary as constexpr constants: message numbers, window
 * and extended styles, show and SetWindowPos codes, dialog codes, mouse flags, virtual keys and
 * WM_COMMAND notifications. It also has the helpers that pack and split wParam and lParam. Styles,
 * SWP_, MK_ and DLGC_ values are zero, single bits or unions of bits that are OR-ed together.
 * Message numbers, show commands and notification codes are distinct values compared for equality.
 */
#pragma once
// Message numbers, styles, show commands and key codes of the window system.
// They keep their Windows values: the capture module's algorithms depend on
// their exact meaning (dialog codes, key codes, mouse flags).

#include "platform/base/WinTypes.h"

namespace win {

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// Never posted: waiting() builds it for the lowest window with an update region, ranked after
// posted messages and the quit flag.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// GetMessageW returns 0 for it. It is built from the thread's quit flag only after all posted
// messages are gone.
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
// Per Input.h, the window under the cursor gets this before the mouse message itself.
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
// Posted by TranslateMessage for a key-down that characterOf maps to a character.
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
// Built by dueTimer: wParam holds the timer id and lParam holds the TIMERPROC or 0.
// DispatchMessageW calls a nonzero lParam in place of the window.
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
// Control messages are sent back to the control that notified its parent.
inline constexpr UINT OCM_BASE = WM_USER + 0x1C00;
// Each reflected number is the original plus OCM_BASE. OCM_BASE is 0x0400 + 0x1C00 = 0x2000, so
// OCM_COMMAND is 0x2111 and OCM_DRAWITEM is 0x202B. Subtracting OCM_BASE gives the original
// message back.
inline constexpr UINT OCM_COMMAND = OCM_BASE + WM_COMMAND;
inline constexpr UINT OCM_DRAWITEM = OCM_BASE + WM_DRAWITEM;
inline constexpr UINT OCM_MEASUREITEM = OCM_BASE + WM_MEASUREITEM;

// Window styles.
inline constexpr LONG WS_OVERLAPPED = 0x00000000;
inline constexpr LONG WS_TABSTOP = 0x00010000;
inline constexpr LONG WS_GROUP = 0x00020000;
inline constexpr LONG WS_SYSMENU = 0x00080000;
inline constexpr LONG WS_VSCROLL = 0x00200000;
inline constexpr LONG WS_BORDER = 0x00800000;
inline constexpr LONG WS_DLGFRAME = 0x00400000;
// Equals WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000 = 0x00C00000), so (style & WS_CAPTION)
// != 0 also holds for a window that has only one of the two bits.
inline constexpr LONG WS_CAPTION = 0x00C00000;
inline constexpr LONG WS_MAXIMIZE = 0x01000000;
inline constexpr LONG WS_CLIPCHILDREN = 0x02000000;
inline constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
inline constexpr LONG WS_DISABLED = 0x08000000;
// windowToPaint paints a window only when it and every ancestor have this bit.
inline constexpr LONG WS_VISIBLE = 0x10000000;
inline constexpr LONG WS_MINIMIZE = 0x20000000;
inline constexpr LONG WS_CHILD = 0x40000000;
inline constexpr LONG WS_POPUP = static_cast<LONG>(0x80000000u);
inline constexpr LONG WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr LONG WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr LONG WS_EX_CLIENTEDGE = 0x00000200;
// A click does not activate the window (drop-down lists, tool windows).
inline constexpr LONG WS_EX_NOACTIVATE = 0x08000000;
// Together with WS_EX_TRANSPARENT (WindowTable.h): the window only shows,
// and the mouse goes to whatever lies beneath it.
inline constexpr LONG WS_EX_LAYERED = 0x00080000;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos.
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_BOTTOM = 1;
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
// Bit flags OR-ed into one UINT. SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE = 0x0013 keeps size and
// position and changes only the Z order, without activating.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// System commands and hit-test codes.
inline constexpr WPARAM SC_CLOSE = 0xF060;
// The hit-test code for the client area, carried in the low word of WM_SETCURSOR's lParam in the
// Windows layout.
inline constexpr LPARAM HTCLIENT = 1;

// Dialog codes (WM_GETDLGCODE) and command ids.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
// A WM_GETDLGCODE answer ORs these bits. A default push button can answer DLGC_BUTTON |
// DLGC_DEFPUSHBUTTON = 0x2010, and callers test single bits with &.
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_STATIC = 0x0100;

// Mouse key flags in wParam of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
// A mouse message's wParam ORs the flags of the buttons and keys held down, so the left button
// with Shift gives 0x0005.
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

// Virtual keys.
inline constexpr UINT VK_LBUTTON = 0x01;
// Letter and digit keys have no constants, because their codes are the characters 'A' to 'Z' and
// '0' to '9', which is how characterOf reads them.
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
// characterOf tests GetKeyState(VK_SHIFT) < 0 to choose upper-case letters.
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_LSHIFT = 0xA0;
inline constexpr UINT VK_RSHIFT = 0xA1;
inline constexpr UINT VK_LCONTROL = 0xA2;
inline constexpr UINT VK_RCONTROL = 0xA3;
inline constexpr UINT VK_OEM_PLUS = 0xBB;
inline constexpr UINT VK_OEM_MINUS = 0xBD;

// Notifications carried in the high word of WM_COMMAND's wParam.
inline constexpr WORD BN_CLICKED = 0;
// CBN_SELCHANGE is what chooseComboItem reports to the combo box's parent.
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;

// Each keeps 16 bits and drops the rest. For 0x0001002A, LOWORD gives 42 and HIWORD gives 1
// (CBN_SELCHANGE). Bits above 31 are ignored.
inline constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
// MAKEWPARAM(42, CBN_SELCHANGE) gives 0x0001002A. Each half is widened to WPARAM before the shift.
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
// The halves are joined as an unsigned 32-bit value before conversion, so a high word of 0xFFFF
// never shifts into an int's sign bit. MAKELPARAM(10, 20) gives 0x0014000A.
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}

}  // namespace win
