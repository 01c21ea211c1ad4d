#pragma once
// The toolbar of the edit phase: drawing tools, line width, colour, font
// face, size and style, undo, image format, save as, copy, cancel and
// finish, in two rows.  It keeps the current choices, which the overlay
// reads when the user starts to draw, and hands every command to the
// overlay.

#include <memory>
#include <string>
#include <vector>

#include "modules/capture/CPickerComboCtrls.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/GdiPlus.h"
#include "platform/gui/MessageLoop.h"

namespace snapdeck {

class CWinCapture;

class CEditToolBarDlg : public win::DialogImpl, public win::MessageFilter {
 public:
  static constexpr int kWidthPicker = 32777;
  static constexpr int kColourPicker = 32776;
  static constexpr int kFontPicker = 32778;
  static constexpr int kFontSizeList = 32784;
  static constexpr int kBold = 32786;
  static constexpr int kItalic = 32788;
  static constexpr int kUnderline = 32789;
  static constexpr int kFormatList = 32790;
  static constexpr int kSizeLabel = 32791;

  explicit CEditToolBarDlg(CWinCapture& overlay) : overlay_(overlay) {}
  ~CEditToolBarDlg() override;
  // Dialog 207 owned by the overlay; its controls are built on
  // initialisation.
  win::HWND Create(win::HWND owner);
  int currentTool() const { return currentTool_; }
  void EnableUndo(bool enable);
  bool undoEnabled() const { return undoEnabled_; }
  bool preTranslateMessage(win::MSG* message) override;

  // The current choices, as the overlay reads them.
  int selectedWidth() const;             // 1 when none is selected
  win::COLORREF selectedColour() const;  // 0xFFFFFFFF when none is selected
  const win::LOGFONTA* selectedFace() const;
  std::string fontSizeText() const;
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  bool underline() const { return underline_; }

  const CColorPickerComboCtrl& colourPicker() const { return colours_; }
  const CLineThinPickerComboCtrl& widthPicker() const { return widths_; }
  const CFontPickerComboCtrl& fontPicker() const { return fonts_; }

  std::vector<Gdiplus::ImageCodecInfo> encoders;

 protected:
  bool processMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT& result) override;

 private:
  void OnInitDialog();
  void OnSelectTool(int id);
  void OnCommand(int id, int code);
  void BuildRow(const std::vector<int>& buttons, int top, int* right);
  void FillFormatList(win::HWND list);
  void Press(int id, bool pressed);

  CWinCapture& overlay_;
  CColorPickerComboCtrl colours_;
  CLineThinPickerComboCtrl widths_;
  CFontPickerComboCtrl fonts_;
  win::UniqueFont labelFont_;
  int currentTool_ = 0x8000;
  bool bold_ = false, italic_ = false, underline_ = false;
  bool undoEnabled_ = false;
};

}  // namespace snapdeck
