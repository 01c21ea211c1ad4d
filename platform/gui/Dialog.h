#pragma once
// Windows and dialogs as C++ objects (the window classes the capture module
// derives from), dialog templates, the dialog manager's keyboard handling
// (IsDialogMessageW) and the system's own control classes: "Button",
// "Static", "Edit" and "ComboBox".
//
// Dialog units become pixels with the base units of an 8-point dialog font
// (6 by 13 pixels): x * 6 / 4 and y * 13 / 8.

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Messages.h"
#include "platform/win/WindowTable.h"

namespace win {

// Styles the dialog manager and the system controls look at.
inline constexpr LONG DS_MODALFRAME = 0x80;
inline constexpr LONG DS_SETFONT = 0x40;
inline constexpr LONG DS_CENTER = 0x800;
inline constexpr LONG BS_PUSHBUTTON = 0x0;
inline constexpr LONG BS_DEFPUSHBUTTON = 0x1;
inline constexpr LONG BS_GROUPBOX = 0x7;
inline constexpr LONG SS_LEFT = 0x0;
inline constexpr LONG SS_CENTER = 0x1;
inline constexpr LONG SS_BLACKFRAME = 0x7;
inline constexpr LONG SS_NOTIFY = 0x100;
inline constexpr LONG SS_CENTERIMAGE = 0x200;
inline constexpr LONG SS_SUNKEN = 0x1000;
inline constexpr LONG ES_MULTILINE = 0x4;
inline constexpr LONG ES_AUTOVSCROLL = 0x40;
inline constexpr LONG ES_WANTRETURN = 0x1000;
inline constexpr LONG CBS_DROPDOWNLIST = 0x3;
inline constexpr LONG CBS_OWNERDRAWFIXED = 0x10;
inline constexpr LONG CBS_OWNERDRAWVARIABLE = 0x20;
inline constexpr LONG CBS_SORT = 0x100;
inline constexpr LONG CBS_HASSTRINGS = 0x200;

struct ControlTemplate {
  int id = 0;
  std::u16string className;
  std::u16string text;
  LONG style = 0;  // WS_CHILD is added
  LONG exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  int id = 0;
  LONG style = 0;
  LONG exStyle = 0;
  std::u16string caption;
  std::u16string font;
  int pointSize = 8;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::vector<ControlTemplate> controls;
};

RECT dialogUnitsToPixels(int x, int y, int cx, int cy);

// A procedure of a system control class, or none for an unknown class.
// Each call makes a new control's state.
WindowProc systemControlProc(std::u16string_view className);

// A window driven by a C++ object.  The object outlives its window or
// destroys it: the destructor detaches the procedure first, so no message
// reaches a half-destroyed object.
class WindowImpl {
 public:
  WindowImpl() = default;
  WindowImpl(const WindowImpl&) = delete;
  WindowImpl& operator=(const WindowImpl&) = delete;
  virtual ~WindowImpl();

  HWND hwnd() const { return hwnd_; }
  // A plain window with this object's procedure (spec.proc is replaced).
  HWND create(WindowTable::Spec spec);
  // Takes over an existing window; messages it does not handle go to the
  // window's previous procedure.
  bool subclass(HWND window);
  BOOL destroy();

 protected:
  // True when handled; `result` is then the message's result.
  virtual bool processMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
  // The previous procedure of a subclassed window, else the default one.
  virtual LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT route(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  WindowProc procedure();

  HWND hwnd_ = 0;
  WindowProc previous_;
};

// A modeless dialog made from a template.  The template's font (face and
// point size) is made once and given to the dialog and every control
// (WM_SETFONT) before WM_INITDIALOG, which gives the focus to the first tab
// stop (or the dialog) when it returns nonzero.  The dialog's background is
// the button face.
class DialogImpl : public WindowImpl {
 public:
  HWND create(const DialogTemplate& dialog, HWND owner, LPARAM init = 0);
  // The dialog's font (null when the template names none).
  HFONT font() const { return font_.get(); }

 protected:
  LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  UniqueFont font_;
};

// What a dialog does with its controls' notifications: WM_COMMAND from a
// control, WM_DRAWITEM and WM_MEASUREITEM go back to the control that sent
// them as OCM_COMMAND, OCM_DRAWITEM and OCM_MEASUREITEM, so owner-drawn
// controls draw themselves.  True when the message was reflected; `result`
// is then the control's answer.
bool ReflectNotifications(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The first descendant of `ancestor` with the control id (at any depth: a
// toolbar's combo box inside a rebar), or 0.
HWND FindControl(HWND ancestor, int id);

// The dialog manager's keyboard interface for a modeless dialog: Esc sends
// IDCANCEL, Enter the default button's id (IDOK when there is none),
// unless the focused control asks for the keys (WM_GETDLGCODE); every
// other message of the dialog or its controls is translated and
// dispatched.  0 for a message of another window.
BOOL IsDialogMessageW(HWND dialog, MSG* message);

}  // namespace win
