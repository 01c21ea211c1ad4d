// The edit control: typed characters go to its text (Backspace removes the
// last, Enter breaks the line of a multi-line box that wants it), and it
// paints the text in the colours and over the brush its parent chooses
// (WM_CTLCOLOREDIT), white and black when the parent chooses none.

#include <iterator>
#include <string>

#include <utf8.h>

#include "platform/gui/Dialog.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/gui/internal/ControlParts.h"

namespace win::controls {
namespace {

class Edit final : public Control {
 public:
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    const bool multiLine = (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) != 0;
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (multiLine ? DLGC_WANTALLKEYS : 0);
      case WM_CHAR:
        type(window, static_cast<char16_t>(wParam), multiLine);
        return 0;
      case WM_LBUTTONDOWN:
        SetFocus(window);
        return 0;
      case WM_PAINT:
        paint(window, multiLine);
        return 0;
      default:
        return fallback(window, message, wParam, lParam);
    }
  }

 private:
  void type(HWND window, char16_t unit, bool multiLine) {
    std::u16string text = GetWindowTextW(window);
    if (unit == 8) {
      if (text.empty()) return;
      const bool pair = text.size() >= 2 && text.ends_with(u"\r\n");
      text.resize(text.size() - (pair ? 2 : 1));
    } else if (unit == u'\r') {
      if (!multiLine || !(GetWindowLongW(window, GWL_STYLE) & ES_WANTRETURN)) return;
      text += u"\r\n";
    } else if (unit < 0x20 && unit != u'\t') {
      return;
    } else {
      text += unit;
    }
    notifyParent(window, EN_UPDATE);
    SetWindowTextW(window, text);
    InvalidateRect(window, nullptr, 1);
    notifyParent(window, EN_CHANGE);
  }

  void paint(HWND window, bool multiLine) {
    const PaintScope paint(window);
    const HDC dc = paint.dc();
    if (!dc) return;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, OPAQUE);
    const HWND parent = GetParent(window);
    const LRESULT brush =
        parent ? SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(window)) : 0;
    // A chosen brush fills the box; without one the box is white.  The null
    // brush leaves what the erase step put there.
    if (paint.erase()) {
      FillRect(dc, &paint.client(), brush ? reinterpret_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_WINDOW));
    }
    RECT text = paint.client();
    InflateRect(&text, -1, -1);
    const std::u16string content = GetWindowTextW(window);
    std::string narrow;
    utf8::unchecked::utf16to8(content.begin(), content.end(), std::back_inserter(narrow));
    const SelectGuard select(dc, font());
    const UINT format = DT_NOPREFIX | (multiLine ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
    DrawTextA(dc, narrow.c_str(), static_cast<int>(narrow.size()), &text, format);
  }
};

}  // namespace

std::shared_ptr<Control> makeEdit() { return std::make_shared<Edit>(); }

}  // namespace win::controls
