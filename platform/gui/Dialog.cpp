/*
 * Binds C++ objects to windows and builds modeless dialogs from templates. WindowImpl gives a
 * window a procedure lambda that routes each message to processMessage and, when that declines, to
 * defaultProc, which is the previous procedure for a subclassed window. DialogImpl::create turns
 * the template's dialog units into pixels, creates the dialog and then each control offset by the
 * dialog's origin, hands every control the template font, sends WM_INITDIALOG and only then shows
 * the dialog. The free functions reflect control notifications back to their senders, find
 * controls by id and give a modeless dialog its Esc, Enter and Tab keys.
 */
#include "platform/gui/Dialog.h"

#include <algorithm>
#include <utility>

#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace win {
namespace {

// Walks the parent chain starting at the window itself, so a message for the dialog counts as
// inside it; a null window gives false.
bool isInside(HWND window, HWND ancestor) {
  for (HWND at = window; at; at = GetParent(at)) {
    if (at == ancestor) return true;
  }
  return false;
}

// An empty face gives no font, and create then sends no WM_SETFONT. A negative height asks for a
// character height in pixels: 8 points at 96 per inch is MulDiv(8, 96, 72) = 11, so -11. Units
// outside ASCII become '?', and at most one byte less than the face field's size is copied.
HFONT templateFont(const DialogTemplate& dialog) {
  if (dialog.font.empty()) return nullptr;
  LOGFONTA log;
  log.lfHeight = -MulDiv(dialog.pointSize, 96, 72);
  log.lfWeight = FW_NORMAL;
  std::string face;
  for (const char16_t unit : dialog.font) face += unit < 0x80 ? static_cast<char>(unit) : '?';
  face.copy(log.lfFaceName, sizeof log.lfFaceName - 1);
  return CreateFontIndirectA(&log);
}

// Esc always means IDCANCEL. Enter gives the id of the window that got the key when it reports
// itself a default push button, and IDOK otherwise.
int commandFor(HWND dialog, UINT key, HWND focus) {
  if (key == VK_ESCAPE) return IDCANCEL;
  const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
  if ((code & DLGC_DEFPUSHBUTTON) && focus != dialog) return GetDlgCtrlID(focus);
  return IDOK;
}

}  // namespace

// Left and top are converted on their own and the size is added after, so truncation never moves
// the right edge off the left one. For example, (10, 8, 40, 14) gives left 15, top 13, right 15 +
// 60 = 75 and bottom 13 + 182 / 8 = 35.
RECT dialogUnitsToPixels(int x, int y, int cx, int cy) {
  const int left = x * 6 / 4;
  const int top = y * 13 / 8;
  return RECT{left, top, left + cx * 6 / 4, top + cy * 13 / 8};
}

// The handle is cleared, and the procedure kept in previous_ is put back, before DestroyWindow
// runs. The WM_DESTROY and WM_NCDESTROY that follow therefore never reach an object that is
// halfway through destruction.
WindowImpl::~WindowImpl() {
  if (hwnd_ && IsWindow(hwnd_)) {
    const HWND window = std::exchange(hwnd_, 0);
    SetWindowProc(window, std::move(previous_));
    DestroyWindow(window);
  }
}

WindowProc WindowImpl::procedure() {
  return [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return route(window, message, wParam, lParam);
  };
}

// Messages sent during CreateWindowW arrive before create stores the handle, so the first message
// supplies it. WM_NCDESTROY is the window's last message, and clearing hwnd_ afterwards makes
// destroy() return 0 and the destructor skip DestroyWindow.
LRESULT WindowImpl::route(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd_) hwnd_ = window;
  LRESULT result = 0;
  if (!processMessage(message, wParam, lParam, result)) result = defaultProc(message, wParam, lParam);
  if (message == WM_NCDESTROY) hwnd_ = 0;
  return result;
}

LRESULT WindowImpl::defaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(previous_, hwnd_, message, wParam, lParam);
}

// Any procedure the caller put in spec is replaced. route may already have stored the handle
// before CreateWindowW returns.
HWND WindowImpl::create(WindowTable::Spec spec) {
  spec.proc = procedure();
  const HWND window = CreateWindowW(std::move(spec));
  if (window) hwnd_ = window;
  return window;
}

// Refuses when this object already drives a window or the handle is dead. previous_ keeps the old
// procedure so defaultProc can forward to it.
bool WindowImpl::subclass(HWND window) {
  if (hwnd_ || !IsWindow(window)) return false;
  hwnd_ = window;
  previous_ = SetWindowProc(window, procedure());
  return true;
}

BOOL WindowImpl::destroy() { return hwnd_ ? DestroyWindow(hwnd_) : 0; }

// A second create on the same object returns 0. WS_VISIBLE is stripped so the dialog appears only
// after WM_INITDIALOG, and WS_CHILD is stripped so it stays top-level. An owner equal to the
// desktop window means no owner.
HWND DialogImpl::create(const DialogTemplate& dialog, HWND owner, LPARAM init) {
  if (hwnd_) return 0;
  WindowTable::Spec spec;
  spec.className = u"#32770";
  spec.style = dialog.style & ~WS_VISIBLE & ~WS_CHILD;
  spec.exStyle = dialog.exStyle;
  spec.text = dialog.caption;
  spec.owner = owner == GetDesktopWindow() ? 0 : owner;
  spec.screenRect = dialogUnitsToPixels(dialog.x, dialog.y, dialog.cx, dialog.cy);
  spec.proc = procedure();
  const HWND window = WindowTable::create(std::move(spec));
  if (!window) return 0;
  hwnd_ = window;
  font_.reset(templateFont(dialog));
  // Control rects are in dialog units relative to the dialog, and screenRect is absolute, so each
  // one is moved by the dialog's pixel origin. With the dialog at (10, 8) the origin is (15, 13),
  // and a control at (4, 4, 20, 10) becomes (6, 6, 36, 22), then (21, 19, 51, 35).
  const RECT origin = dialogUnitsToPixels(dialog.x, dialog.y, 0, 0);
  HWND firstStop = 0;
  for (const ControlTemplate& control : dialog.controls) {
    WindowTable::Spec child;
    child.parent = window;
    child.className = control.className;
    child.text = control.text;
    child.style = control.style | WS_CHILD;
    child.exStyle = control.exStyle;
    child.id = control.id;
    child.screenRect = dialogUnitsToPixels(control.x, control.y, control.cx, control.cy);
    OffsetRect(&child.screenRect, origin.left, origin.top);
    child.proc = systemControlProc(control.className);
    const HWND made = CreateWindowW(std::move(child));
    if (made && font_) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), 0);
    // A control that failed to be created leaves firstStop at 0, so a later tab stop can still
    // take that place.
    if (!firstStop && (control.style & WS_TABSTOP)) firstStop = made;
  }
  // WM_INITDIALOG receives the first tab stop in wParam, and a nonzero answer asks for the default
  // focus. IsWindow is checked because the handler may already have destroyed the dialog, and
  // create then returns 0.
  if (SendMessageW(window, WM_INITDIALOG, firstStop, init) && IsWindow(window)) {
    SetFocus(firstStop ? firstStop : window);
  }
  if (IsWindow(window) && (dialog.style & WS_VISIBLE)) ShowWindow(window, SW_SHOWNORMAL);
  return IsWindow(window) ? window : 0;
}

// A subclassed dialog keeps its old procedure's behaviour. Otherwise, both the close box and
// WM_CLOSE become an IDCANCEL click, so a single WM_COMMAND handler covers every way of
// cancelling. Other system commands are swallowed, and erasing paints the button face and returns
// 1 to report the background as erased.
LRESULT DialogImpl::defaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (previous_) return WindowImpl::defaultProc(message, wParam, lParam);
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
      }
      return 0;
    case WM_CLOSE:
      SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_.get());
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd_, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

// The search state travels through LPARAM because the callback is a captureless lambda. Returning
// 0 from the callback stops the enumeration at the first match.
HWND FindControl(HWND ancestor, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, 0};
  EnumChildWindows(ancestor, [](HWND child, LPARAM data) -> BOOL {
    auto* s = reinterpret_cast<Search*>(data);
    if (GetDlgCtrlID(child) != s->id) return 1;
    s->found = child;
    return 0;
  }, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A WM_COMMAND with lParam 0 comes from a menu or an accelerator and is not reflected.
// WM_MEASUREITEM carries only an id, so the control is found by that id. The dialog itself is
// never a target, so it cannot receive its own message back.
bool ReflectNotifications(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND control = 0;
  if (message == WM_COMMAND && lParam) control = static_cast<HWND>(lParam);
  if (message == WM_DRAWITEM && lParam) control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
  if (message == WM_MEASUREITEM && lParam) {
    control = FindControl(dialog, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID));
  }
  if (!control || !IsWindow(control) || control == dialog) return false;
  result = SendMessageW(control, OCM_BASE + message, wParam, lParam);
  return true;
}

// The handle and the MSG go with WM_GETDLGCODE so a control can decide key by key. A multi-line
// edit asks for all keys, so Enter there is typed rather than pressing the default button. An
// unwanted Tab is consumed without being dispatched. Everything else is translated first, so
// WM_CHAR follows the key-down.
BOOL IsDialogMessageW(HWND dialog, MSG* message) {
  if (!dialog || !message || !IsWindow(dialog) || !isInside(message->hwnd, dialog)) return 0;
  if (message->message == WM_KEYDOWN) {
    const auto key = static_cast<UINT>(message->wParam);
    const LRESULT code =
        SendMessageW(message->hwnd, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
    const bool wanted = (code & DLGC_WANTALLKEYS) ||
                        ((code & DLGC_WANTARROWS) && key >= VK_LEFT && key <= VK_DOWN) ||
                        ((code & DLGC_WANTTAB) && key == VK_TAB);
    if (!wanted && (key == VK_ESCAPE || key == VK_RETURN)) {
      const int id = commandFor(dialog, key, message->hwnd);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                   static_cast<LPARAM>(GetDlgItem(dialog, id)));
      return 1;
    }
    if (!wanted && key == VK_TAB) return 1;
  }
  TranslateMessage(message);
  DispatchMessageW(message);
  return 1;
}

}  // namespace win
