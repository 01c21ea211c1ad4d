/*
 * Builds the prepare dialog from an in-memory template: a static line of text and a start button,
 * owned by the desktop window. On WM_INITDIALOG it centres itself, sets both icons and makes
 * itself topmost. Start or cancel records answer, destroys the window and posts a quit message,
 * which ends the GetMessageW loop in askToStart.
 */
#include "modules/capture/CTipsDlg.h"

#include "modules/capture/CaptureTypes.h"
#include "platform/gui/Input.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace snapdeck {

using namespace win;

HWND CTipsDlg::Create() {
  DialogTemplate t;
  t.id = kDialogTips;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.caption = u"准备截屏";
  t.font = u"MS Shell Dlg";
  t.pointSize = 8;
  t.cx = 164;
  t.cy = 71;
  // The static uses id -1 because no command is ever read from it.
  t.controls = {
      {-1, u"Static", u"请确保您要截取的内容处于当前屏幕可见区域。", WS_VISIBLE | SS_LEFT, 0, 8, 16, 148, 22},
      {kButtonStart, u"Button", u"开始截屏", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 36, 42, 78, 17},
  };
  return DialogImpl::create(t, GetDesktopWindow());
}

bool CTipsDlg::processMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  result = 0;
  if (message == WM_INITDIALOG) {
    CenterWindow(hwnd_);
    SendMessageW(hwnd_, WM_SETICON, 1, static_cast<LPARAM>(LoadIconW(kModuleInstance, kIconApp)));
    SendMessageW(hwnd_, WM_SETICON, 0, static_cast<LPARAM>(LoadIconW(kModuleInstance, kIconApp)));
    // Topmost is set twice, through the window position and through the extended style.
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetWindowLongW(hwnd_, GWL_EXSTYLE, GetWindowLongW(hwnd_, GWL_EXSTYLE) | WS_EX_TOPMOST);
    answer = 0;
    result = 1;
    return true;
  }
  if (message != WM_COMMAND) return false;
  // Enter (IDOK) is not one of the dialog's commands: only the start
  // button, the close box and Esc end it.
  if (LOWORD(wParam) == kButtonStart) End(1);
  // Any other command is consumed without closing the dialog.
  if (LOWORD(wParam) == IDCANCEL) End(0);
  return true;
}

void CTipsDlg::End(int value) {
  answer = value;
  DestroyWindow(hwnd_);
  // Destroys first, then posts the quit message that ends the caller's GetMessageW loop.
  PostQuitMessage(0);
}

}  // namespace snapdeck
