#include <cstdlib>

#include "modules/capture/CEditToolBarDlg.h"
#include "modules/capture/CTextEditCtrl.h"
#include "modules/capture/CWinCapture.h"
#include "modules/capture/TSubItem.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace snapdeck {

using namespace win;

void CWinCapture::ReadToolSettings() {
  toolId = toolbar ? toolbar->currentTool() : kToolSelect;
  toolWidth = 4;
  toolColour = 0x0000FF;
  toolFont.lfHeight = 0;
}

void CWinCapture::OnToolCommand(int id) {
  if (textEdit && id != kToolText) CommitTextItem();
  switch (id) {
    case IDCANCEL:
      BackToSelection();
      break;
    case kCommandCopy:
      CopyToClipboard();
      break;
    case kCommandSaveAs:
      SaveAs();
      break;
    case kCommandCancel:
      EndCapture(CaptureResult::Cancelled);
      return;
    case kCommandFinish:
      SaveToTempFile(true);
      EndCapture(CaptureResult::Finished);
      return;
    case kCommandUndo:
      Undo();
      break;
    case kCommandFormat:
      SaveToTempFile(true);
      break;
    default:
      break;
  }
  if (toolbar && toolbar->hwnd()) SetActiveWindow(toolbar->hwnd());
}

void CWinCapture::CommitTextItem() {
  if (textItem && textEdit) {
    textItem->text = GetWindowTextA(textEdit->hwnd());
    if (!textItem->text.empty()) {
      items.push_back(std::move(textItem));
      if (toolbar) toolbar->EnableUndo(true);
    }
  }
  textItem.reset();
  textEdit.reset();
}

void CWinCapture::Undo() {
  CommitTextItem();
  if (!items.empty()) {
    items.pop_back();
    InvalidateRect(hwnd(), nullptr, 0);
  }
  if (items.empty() && toolbar) toolbar->EnableUndo(false);
}

void CWinCapture::OpenTextEdit(POINT release) {
  const RECT box{std::min(pressPoint.x, release.x), std::min(pressPoint.y, release.y),
                 std::max(pressPoint.x, release.x), std::max(pressPoint.y, release.y)};
  if (toolbar) ShowWindow(toolbar->hwnd(), SW_HIDE);
  textEdit = std::make_unique<CTextEditCtrl>();
  const HWND edit = textEdit->Open(hwnd(), box, textItem ? textItem->font() : nullptr);
  if (toolbar) ShowWindow(toolbar->hwnd(), SW_SHOW);
  SetFocus(edit);
}

}  // namespace snapdeck
