#pragma once
// The prepare dialog: asks the user to bring what is to be captured onto
// the screen, then start the capture or cancel.

#include "platform/gui/Dialog.h"

namespace snapdeck {

class CTipsDlg : public win::DialogImpl {
 public:
  // Dialog 1051, owned by the desktop (that is, by no window).
  win::HWND Create();
  // 1 after the start button, 0 after cancel (or while open).
  int answer = 0;

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::LRESULT& result) override;

 private:
  void End(int value);
};

}  // namespace snapdeck
