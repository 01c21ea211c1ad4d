/*
 * The editing side of the overlay. It copies the toolbar's tool, width, colour and font into the
 * overlay's state and dispatches toolbar commands. It also keeps at most one open text item with
 * its edit control. Any command other than the text tool first commits open text, so copy, save,
 * undo and finish never see half-typed text. Committed items join the list that Undo pops from,
 * and the undo button follows whether that list is empty.
 */
#include <algorithm>
#include <cstdlib>

#include "modules/capture/CEditToolBarDlg.h"
#include "modules/capture/CTextEditCtrl.h"
#include "modules/capture/CWinCapture.h"
#include "modules/capture/TSubItem.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace snapdeck {

using namespace win;

namespace {

// The size list's text as a decimal number; 0 when it does not parse.
int parseSize(const std::string& text) {
  char* end = nullptr;
  // strtol ignores trailing text, so "12pt" gives 12; if no digits parse, end stays at the start.
  const long value = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() || value < 0 || value > 4096 ? 0 : static_cast<int>(value);
}

}  // namespace

void CWinCapture::ReadToolSettings() {
  if (!toolbar) return;
  toolId = toolbar->currentTool();
  toolWidth = toolbar->selectedWidth();
  toolColour = toolbar->selectedColour();
  // If the toolbar offers no face, the previous face is kept and only its style flags change.
  if (const LOGFONTA* face = toolbar->selectedFace()) toolFont = *face;
  toolFont.lfUnderline = toolbar->underline() ? 1 : 0;
  toolFont.lfItalic = toolbar->italic() ? 1 : 0;
  toolFont.lfWeight = toolbar->bold() ? FW_BOLD : FW_NORMAL;
  const int size = parseSize(toolbar->fontSizeText());
  // A height of 0 lets the font mapper pick its default height.
  if (size == 0) {
    toolFont.lfHeight = 0;
    return;
  }
  const WindowDC dc(hwnd());
  // A negative height asks for the character height: 12 points at 96 dpi gives MulDiv(12, 96, 72)
  // = 16, so -16.
  toolFont.lfHeight = -MulDiv(size, GetDeviceCaps(dc.get(), LOGPIXELSY), 72);
}

void CWinCapture::OnToolCommand(int id) {
  if (textEdit) {
    if (id == kToolText) {
      // Restyle the open text with the toolbar's choices.
      ReadToolSettings();
      if (textItem) {
        RECT before = textItem->box();
        textItem->SetFont(CreateFontIndirectA(&toolFont));
        textItem->colour = toolColour;
        SendMessageW(textEdit->hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(textItem->font()), 1);
        // Grown by one pixel on each side so the old box's edge is repainted too.
        InflateRect(&before, 1, 1);
        InvalidateRect(hwnd(), &before, 1);
        RECT box{}, origin{};
        GetWindowRect(textEdit->hwnd(), &box);
        GetWindowRect(hwnd(), &origin);
        // Window rectangles are made relative to the overlay's own origin before invalidating.
        OffsetRect(&box, -origin.left, -origin.top);
        InvalidateRect(hwnd(), &box, 0);
      }
    } else {
      CommitTextItem();
    }
  }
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
      // Returns here because the overlay has just been destroyed, so the toolbar is not
      // re-activated.
      return;
    case kCommandFinish:
      // Finished hands the image out: it must show the selection as it is
      // now.  A failed grab or save keeps the editor open.
      if (!SaveToTempFile(true)) break;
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
  if (textItem) {
    // The settings as last read: they are not read again here.
    textItem->SetFont(CreateFontIndirectA(&toolFont));
    textItem->colour = toolColour;
    // Empty text is discarded: the item is reset and the list stays unchanged.
    textItem->text = textEdit ? GetWindowTextA(textEdit->hwnd()) : std::string();
    if (!textItem->text.empty()) {
      items.push_back(std::move(textItem));
      if (toolbar) toolbar->EnableUndo(true);
      InvalidateRect(hwnd(), nullptr, 0);
    }
    textItem.reset();
  }
  textEdit.reset();
}

void CWinCapture::Undo() {
  // Committing first means an open, non-empty text is the item this undo removes.
  CommitTextItem();
  if (!items.empty()) {
    items.pop_back();
    InvalidateRect(hwnd(), nullptr, 0);
  }
  if (items.empty() && toolbar) toolbar->EnableUndo(false);
}

void CWinCapture::OpenTextEdit(POINT release) {
  // Normalised: a press at (50,40) and a release at (10,90) give (10,40)-(50,90).
  const RECT box{std::min(pressPoint.x, release.x), std::min(pressPoint.y, release.y),
                 std::max(pressPoint.x, release.x), std::max(pressPoint.y, release.y)};
  if (toolbar) ShowWindow(toolbar->hwnd(), SW_HIDE);
  textEdit = std::make_unique<CTextEditCtrl>();
  const HWND edit = textEdit->Open(hwnd(), box, textItem ? textItem->font() : nullptr);
  if (toolbar) ShowWindow(toolbar->hwnd(), SW_SHOW);
  if (edit) SetFocus(edit);
}

}  // namespace snapdeck
