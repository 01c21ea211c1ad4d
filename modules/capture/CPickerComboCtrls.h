#pragma once
// The toolbar's three owner-drawn drop-down lists: colours (item data a
// COLORREF), line widths (item data a width factor) and font faces (each
// drawn in its own font).  Each is a combo box whose items the control
// draws itself through DrawItem, when its dialog reflects WM_DRAWITEM (and,
// for the faces, WM_MEASUREITEM) back to it.

#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/Gdi.h"

namespace snapdeck {

// A visible child window over `rect` of the parent (client pixels) with
// the procedure of the system control class `procClass`.
win::HWND CreateChildControl(win::HWND parent, int id, const char16_t* className, const char16_t* procClass,
                             win::LONG style, win::RECT rect);

// Creates a child combo box of the picker's class, visible, with a vertical
// scroll bar and tab stop, over `rect` of the parent (client pixels).
win::HWND CreatePickerCombo(win::HWND parent, int id, const char16_t* className, win::LONG style, win::RECT rect);

class CColorPickerComboCtrl : public win::WindowImpl {
 public:
  static constexpr char16_t kClassName[] = u"WTL_ColorPickerComboBox";
  // The fourteen colours; red (index 2) selected.
  win::HWND Create(win::HWND parent, int id, win::RECT rect);
  // A swatch with a black edge on the selection or window colour.
  void DrawItem(win::HDC dc, win::RECT rect, int index, bool selected) const;

 protected:
  bool processMessage(win::UINT message, win::WPARAM, win::LPARAM lParam, win::LRESULT& result) override;
};

class CLineThinPickerComboCtrl : public win::WindowImpl {
 public:
  static constexpr char16_t kClassName[] = u"WTL_LineThinPickerComboBox";
  // Widths 1, 2, 4, 8; 4 (index 2) selected.
  win::HWND Create(win::HWND parent, int id, win::RECT rect);
  // A black inside-frame line of the item's width across the middle.
  void DrawItem(win::HDC dc, win::RECT rect, int index, bool selected) const;

 protected:
  bool processMessage(win::UINT message, win::WPARAM, win::LPARAM lParam, win::LRESULT& result) override;
};

class CFontPickerComboCtrl : public win::WindowImpl {
 public:
  struct Face {
    win::LOGFONTA font;
    win::TEXTMETRICA metrics;
    win::DWORD type = 0;
  };
  // Filled from the font enumeration, one entry per face, sorted; the
  // default GUI font's face selected (else the first).
  win::HWND Create(win::HWND parent, int id, win::RECT rect);
  const std::vector<Face>& faces() const { return faces_; }
  // The enumerated face of a list item, or null.
  const Face* FaceAt(int index) const;
  // The face name in its own font, 3 pixels in, ellipsis at the end.
  void DrawItem(win::HDC dc, win::RECT rect, int index, bool selected, bool focus) const;
  // The face's enumerated text height plus 1.
  int ItemHeight(int index) const;

 protected:
  bool processMessage(win::UINT message, win::WPARAM, win::LPARAM lParam, win::LRESULT& result) override;

 private:
  std::vector<Face> faces_;
};

}  // namespace snapdeck
