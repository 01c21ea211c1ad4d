#include "modules/capture/CEditToolBarDlg.h"

#include "modules/capture/CWinCapture.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace snapdeck {

using namespace win;

CEditToolBarDlg::~CEditToolBarDlg() {
  if (MessageLoop* loop = AppModule::getMessageLoop()) loop->removeMessageFilter(this);
}

HWND CEditToolBarDlg::Create(HWND owner) {
  DialogTemplate t;
  t.id = kDialogToolbar;
  t.style = WS_POPUP | WS_CAPTION;
  t.caption = u"编辑";
  t.cx = 346;
  t.cy = 34;
  t.controls = {
      {kFormatList, u"ComboBox", u"", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 200, 2, 40, 12},
      {kSizeLabel, u"Static", u"", WS_VISIBLE, 0, 250, 2, 90, 12},
  };
  return DialogImpl::create(t, owner);
}

bool CEditToolBarDlg::preTranslateMessage(MSG* message) {
  return hwnd() && IsDialogMessageW(hwnd(), message);
}

bool CEditToolBarDlg::processMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  result = 0;
  if (message == WM_INITDIALOG) {
    Gdiplus::GetImageEncoders(&encoders);
    const HWND list = GetDlgItem(hwnd_, kFormatList);
    auto add = [&](std::size_t index) {
      const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(encoders[index].FormatDescription.c_str()));
      SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(index));
    };
    std::size_t first = encoders.size();
    for (std::size_t i = 0; i < encoders.size() && first == encoders.size(); ++i) {
      if (encoders[i].MimeType == u"image/jpeg") first = i;
    }
    for (std::size_t i = 0; i < encoders.size() && first == encoders.size(); ++i) {
      if (encoders[i].MimeType == u"image/bmp") first = i;
    }
    if (first < encoders.size()) add(first);
    for (std::size_t i = 0; i < encoders.size(); ++i) {
      const auto& type = encoders[i].MimeType;
      if (i != first && (type == u"image/bmp" || type == u"image/jpeg" || type == u"image/png")) add(i);
    }
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    if (MessageLoop* loop = AppModule::getMessageLoop()) loop->addMessageFilter(this);
    result = 1;
    return true;
  }
  if (message != WM_COMMAND) return false;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code == CBN_SELCHANGE) {
    overlay_.OnToolCommand(id == kFormatList ? kCommandFormat : currentTool_);
  } else if (id >= kToolSelect && id <= kToolText) {
    currentTool_ = id;
    overlay_.OnToolCommand(id);
  } else if (id == IDOK || id == kCommandFinish) {
    overlay_.OnToolCommand(kCommandFinish);
  } else if (id == IDCANCEL) {
    overlay_.OnToolCommand(IDCANCEL);
  } else if (id == kCommandCopy || id == kCommandSaveAs || id == kCommandCancel || id == kCommandUndo) {
    overlay_.OnToolCommand(id);
  }
  return true;
}

}  // namespace snapdeck
