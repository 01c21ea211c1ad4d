#pragma once
// The toolbar of the edit phase.

#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/GdiPlus.h"
#include "platform/gui/MessageLoop.h"

namespace snapdeck {

class CWinCapture;

class CEditToolBarDlg : public win::DialogImpl, public win::MessageFilter {
 public:
  static constexpr int kFormatList = 32790;
  static constexpr int kSizeLabel = 32791;

  explicit CEditToolBarDlg(CWinCapture& overlay) : overlay_(overlay) {}
  ~CEditToolBarDlg() override;
  win::HWND Create(win::HWND owner);
  int currentTool() const { return currentTool_; }
  void EnableUndo(bool enable) { undoEnabled_ = enable; }
  bool undoEnabled() const { return undoEnabled_; }
  bool preTranslateMessage(win::MSG* message) override;

  std::vector<Gdiplus::ImageCodecInfo> encoders;

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::LRESULT& result) override;

 private:
  CWinCapture& overlay_;
  int currentTool_ = 0x8000;
  bool undoEnabled_ = false;
};

}  // namespace snapdeck
