#pragma once
// The toolbar of the edit phase: a rebar with two toolbar rows of image
// buttons (drawing tools, undo, save as, copy, cancel, finish; font style
// toggles) and, laid over placeholder buttons, the line width, colour and
// font pickers, the font size and image format lists and the image size
// label.  It keeps the current choices, which the overlay reads when the
// user starts to draw, and hands every command to the overlay.

#include <cstddef>
#include <string>
#include <utility>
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
  bool undoEnabled() const;
  bool preTranslateMessage(win::MSG* message) override;

  // The current choices, as the overlay reads them.
  int selectedWidth() const;             // 1 when none is selected
  win::COLORREF selectedColour() const;  // 0xFFFFFFFF when none is selected
  const win::LOGFONTA* selectedFace() const;
  std::string fontSizeText() const;
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  bool underline() const { return underline_; }
  // The encoder of the format list's selection, or null.
  const Gdiplus::ImageCodecInfo* selectedEncoder() const;
  // The format list's selected text ("JPEG").
  std::u16string selectedFormatName() const;
  void SetSizeLabel(const std::string& text);

  // The control laid over a placeholder button (the pickers, the lists,
  // the label), or 0.
  win::HWND control(int id) const;
  // A button's rectangle on the screen (empty for an unknown id).
  win::RECT buttonRect(int id) const;
  // Whether a button shows pressed (the current tool, the style toggles).
  bool buttonChecked(int id) const;
  // The toolbar rows: two, unless the screen is too narrow for a row and
  // it is cut into more.
  win::HWND rebar() const { return rebar_; }
  const std::vector<win::HWND>& rows() const { return rows_; }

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
  win::HWND BuildRow(int bitmap, const std::vector<int>& buttons, std::size_t begin, std::size_t end);
  win::HWND MakeToolbar(bool visible);
  static void AddButtons(win::HWND toolbar, const std::vector<int>& buttons, int firstImage);
  std::vector<std::pair<std::size_t, std::size_t>> RowPieces(const std::vector<int>& buttons, int room);
  int PlaceholderWidth(int id) const;
  int SizeLabelWidth() const;
  void BuildPlaceholders(win::HWND toolbar, const std::vector<int>& buttons);
  win::HWND BuildPlaceholder(win::HWND toolbar, int id, win::RECT at);
  void FillFormatList(win::HWND list);
  void Press(int id, bool pressed);
  // The row that holds the button.
  win::HWND rowOf(int id) const;

  CWinCapture& overlay_;
  win::HWND rebar_ = 0;
  std::vector<win::HWND> rows_;
  // How wide a row may be to keep the toolbar on the screen.
  int rowRoom_ = 1 << 20;
  win::HWND sizeList_ = 0;
  win::HWND formatList_ = 0;
  win::HWND sizeLabel_ = 0;
  CColorPickerComboCtrl colours_;
  CLineThinPickerComboCtrl widths_;
  CFontPickerComboCtrl fonts_;
  win::UniqueFont labelFont_;
  win::UniqueFont pickerFont_;
  int currentTool_ = 0x8000;
  bool bold_ = false, italic_ = false, underline_ = false;
};

}  // namespace snapdeck
