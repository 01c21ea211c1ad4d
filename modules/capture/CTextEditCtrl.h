#pragma once
// The edit box in which a text annotation is typed, laid over the picture:
// it keeps a copy of the pixels under it and erases its background with
// them, so the typed text appears straight on the picture.

#include "platform/gui/Dialog.h"
#include "platform/gui/Gdi.h"

namespace snapdeck {

class CTextEditCtrl : public win::WindowImpl {
 public:
  static constexpr char16_t kClassName[] = u"WTL_TextEdit";

  ~CTextEditCtrl() override;
  // A child of the overlay over `rect` (overlay pixels): visible,
  // multi-line, Enter as a line break, with the font; the overlay's pixels
  // under it become its background.
  win::HWND Open(win::HWND overlay, const win::RECT& rect, win::HFONT font);
  win::HDC background() const { return background_.get(); }

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT& result) override;

 private:
  win::HWND overlay_ = 0;
  win::UniqueDC background_;
  win::UniqueBitmap picture_;
  win::HGDIOBJ oldBitmap_ = nullptr;
};

}  // namespace snapdeck
