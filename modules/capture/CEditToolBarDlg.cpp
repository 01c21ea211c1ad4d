#include "modules/capture/CEditToolBarDlg.h"

#include <algorithm>

#include "modules/capture/CWinCapture.h"
#include "platform/base/utf.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace snapdeck {

using namespace win;

namespace {

// The two rows of buttons, left to right; 0 is a separator.
const std::vector<int> kFirstRow = {32768, 32770, 32769, 32771, 32772, 32773, 32774, 0, 32777, 0, 32776,
                                    0,     32783, 0,     32790, 32780, 32775, 0,     32781, 32782};
const std::vector<int> kSecondRow = {32778, 32784, 32786, 32788, 32789, 0, 32791};
constexpr int kButtonWidth = 23, kButtonHeight = 22, kSeparatorWidth = 8;
constexpr const char16_t* kFontSizes[] = {u"8",  u"9",  u"10", u"11", u"12", u"14", u"16", u"18",
                                          u"20", u"22", u"24", u"26", u"28", u"36", u"48", u"72"};
constexpr char kSizeLabelString[] = "    图片大小：";  // string 105

HWND childControl(HWND parent, int id, const char16_t* className, LONG style, RECT rect) {
  return CreateChildControl(parent, id, className, className, style, rect);
}

}  // namespace

CEditToolBarDlg::~CEditToolBarDlg() {
  if (MessageLoop* loop = AppModule::getMessageLoop()) loop->removeMessageFilter(this);
}

HWND CEditToolBarDlg::Create(HWND owner) {
  DialogTemplate t;
  t.id = kDialogToolbar;
  t.style = WS_POPUP | WS_CAPTION;
  t.caption = u"编辑";
  t.font = u"MS Shell Dlg";
  t.cx = 346;
  t.cy = 34;
  return DialogImpl::create(t, owner);
}

bool CEditToolBarDlg::preTranslateMessage(MSG* message) { return hwnd() && IsDialogMessageW(hwnd(), message); }

void CEditToolBarDlg::EnableUndo(bool enable) {
  undoEnabled_ = enable;
  if (hwnd()) EnableWindow(GetDlgItem(hwnd(), kCommandUndo), enable ? 1 : 0);
}

void CEditToolBarDlg::Press(int id, bool pressed) {
  SendMessageW(GetDlgItem(hwnd(), id), BM_SETSTATE, pressed ? 1 : 0, 0);
}

int CEditToolBarDlg::selectedWidth() const {
  const LRESULT at = SendMessageW(widths_.hwnd(), CB_GETCURSEL, 0, 0);
  return at < 0 ? 1 : static_cast<int>(SendMessageW(widths_.hwnd(), CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

COLORREF CEditToolBarDlg::selectedColour() const {
  const LRESULT at = SendMessageW(colours_.hwnd(), CB_GETCURSEL, 0, 0);
  if (at < 0) return 0xFFFFFFFF;
  return static_cast<COLORREF>(SendMessageW(colours_.hwnd(), CB_GETITEMDATA, static_cast<WPARAM>(at), 0)) & 0xFFFFFF;
}

const LOGFONTA* CEditToolBarDlg::selectedFace() const {
  const LRESULT at = SendMessageW(fonts_.hwnd(), CB_GETCURSEL, 0, 0);
  const CFontPickerComboCtrl::Face* face = fonts_.FaceAt(static_cast<int>(at));
  return face ? &face->font : nullptr;
}

std::string CEditToolBarDlg::fontSizeText() const {
  try {
    return FB::wideToUtf8(GetWindowTextW(GetDlgItem(hwnd(), kFontSizeList)));
  } catch (const FB::utf_error&) {
    return {};
  }
}

void CEditToolBarDlg::BuildRow(const std::vector<int>& buttons, int top, int* right) {
  int x = 0;
  for (const int id : buttons) {
    if (id == 0) {
      x += kSeparatorWidth;
      continue;
    }
    // Placeholders get their control, the button widened to its width.
    RECT rect{x, top, x + kButtonWidth, top + kButtonHeight};
    switch (id) {
      case kWidthPicker:
        rect.right = x + 60;
        widths_.Create(hwnd(), id, RECT{rect.left, rect.top, rect.right, rect.top + 120});
        break;
      case kColourPicker:
        rect.right = x + 60;
        colours_.Create(hwnd(), id, RECT{rect.left, rect.top, rect.right, rect.top + 120});
        break;
      case kFontPicker:
        rect.right = x + 160;
        fonts_.Create(hwnd(), id, RECT{rect.left, rect.top, rect.right, rect.top + 300});
        break;
      case kFontSizeList: {
        rect.right = x + 40;
        const HWND list = childControl(hwnd(), id, u"ComboBox", WS_TABSTOP | CBS_DROPDOWNLIST, rect);
        for (const char16_t* size : kFontSizes) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        break;
      }
      case kFormatList:
        rect.right = x + 60;
        FillFormatList(childControl(hwnd(), id, u"ComboBox", WS_TABSTOP | CBS_DROPDOWNLIST, rect));
        break;
      case kSizeLabel: {
        // As wide as the longest label the image writer can set.
        const WindowDC dc(hwnd());
        const SelectGuard select(dc.get(), labelFont_.get());
        const std::string longest = std::string(kSizeLabelString) + "(9999,9999) ~ 999999999MBK";
        SIZE extent{};
        GetTextExtentPoint32A(dc.get(), longest.c_str(), static_cast<int>(longest.size()), &extent);
        rect.right = x + extent.cx;
        const HWND label = childControl(hwnd(), id, u"Static", SS_CENTERIMAGE, rect);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_.get()), 0);
        break;
      }
      default:
        childControl(hwnd(), id, u"Button", BS_PUSHBUTTON, rect);
        break;
    }
    x = rect.right;
  }
  *right = x;
}

void CEditToolBarDlg::FillFormatList(HWND list) {
  // JPEG first (BMP when there is no JPEG), then the other BMP, JPEG and
  // PNG encoders in the encoders' order; the item data is the index.
  std::size_t first = encoders.size();
  for (const char16_t* mime : {u"image/jpeg", u"image/bmp"}) {
    for (std::size_t i = 0; i < encoders.size() && first == encoders.size(); ++i)
      if (encoders[i].MimeType == mime) first = i;
  }
  auto add = [&](std::size_t index) {
    const LRESULT at =
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(encoders[index].FormatDescription.c_str()));
    SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(index));
  };
  if (first < encoders.size()) add(first);
  for (std::size_t i = 0; i < encoders.size(); ++i) {
    const auto& type = encoders[i].MimeType;
    if (i != first && (type == u"image/bmp" || type == u"image/jpeg" || type == u"image/png")) add(i);
  }
  SendMessageW(list, CB_SETCURSEL, 0, 0);
}

void CEditToolBarDlg::OnInitDialog() {
  LOGFONTA gui;
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  labelFont_.reset(CreateFontIndirectA(&gui));
  Gdiplus::GetImageEncoders(&encoders);
  int first = 0, second = 0;
  BuildRow(kFirstRow, 0, &first);
  BuildRow(kSecondRow, kButtonHeight, &second);
  currentTool_ = kToolSelect;
  Press(kToolSelect, true);
  EnableUndo(false);
  // As wide as the wider row, never narrower than it is.
  RECT own{};
  GetWindowRect(hwnd(), &own);
  const int width = std::max<int>(own.right - own.left, std::max(first, second));
  SetWindowPos(hwnd(), 0, 0, 0, width, own.bottom - own.top, SWP_NOMOVE | SWP_NOZORDER);
  if (MessageLoop* loop = AppModule::getMessageLoop()) loop->addMessageFilter(this);
}

void CEditToolBarDlg::OnSelectTool(int id) {
  for (int tool = kToolSelect; tool <= kToolText; ++tool) Press(tool, tool == id);
  currentTool_ = id;
  overlay_.OnToolCommand(id);
}

void CEditToolBarDlg::OnCommand(int id, int code) {
  if (code == CBN_SELCHANGE) {
    overlay_.OnToolCommand(id == kFormatList ? kCommandFormat : currentTool_);
  } else if (id >= kToolSelect && id <= kToolText) {
    OnSelectTool(id);
  } else if (id == IDOK || id == kCommandFinish) {
    overlay_.OnToolCommand(kCommandFinish);
  } else if (id == IDCANCEL) {
    overlay_.OnToolCommand(IDCANCEL);
  } else if (id == kCommandCopy || id == kCommandSaveAs || id == kCommandCancel || id == kCommandUndo) {
    overlay_.OnToolCommand(id);
  } else if (id == kBold || id == kItalic || id == kUnderline) {
    bool& flag = id == kBold ? bold_ : id == kItalic ? italic_ : underline_;
    flag = !flag;
    Press(id, flag);
    overlay_.OnToolCommand(currentTool_);
  }
}

bool CEditToolBarDlg::processMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      result = 1;
      return true;
    case WM_DESTROY:
      if (MessageLoop* loop = AppModule::getMessageLoop()) loop->removeMessageFilter(this);
      return false;
    case WM_GETDLGCODE:
      result = 5;  // arrow keys and all keys
      return true;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return true;
    default:
      return false;
  }
}

}  // namespace snapdeck
