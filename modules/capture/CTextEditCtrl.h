#pragma once
// The edit box in which a text annotation is typed.

#include "platform/gui/Dialog.h"
#include "platform/gui/GdiTypes.h"

namespace snapdeck {

class CTextEditCtrl : public win::WindowImpl {
 public:
  win::HWND Open(win::HWND overlay, const win::RECT& rect, win::HFONT font);

 protected:
  bool processMessage(win::UINT, win::WPARAM, win::LPARAM, win::LRESULT&) override { return false; }
};

}  // namespace snapdeck
