/*
 * Builds and paints the three owner-drawn picker combo boxes. Each Create makes a visible child
 * combo through CreatePickerCombo, subclasses it so that its processMessage sees the messages the
 * dialog reflects, adds the items and picks a starting selection. Colour and width items carry
 * their value as item data and draw that value directly. Font items carry an index into faces_,
 * which the font enumeration fills, and FaceAt, ItemHeight and DrawItem all reach the face through
 * that index. Creation therefore fills faces_ before any item can be measured or drawn with a
 * face.
 */
#include "modules/capture/CPickerComboCtrls.h"

#include <cstring>

#include "platform/base/utf.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"

namespace snapdeck {

using namespace win;

namespace {

// Item data of the colour picker, in list order; Create adds one item per entry, so index 2 here
// is the initial selection.
constexpr COLORREF kColours[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x000080, 0x00FF00, 0x008000, 0xFF0000,
                                 0x800000, 0x00FFFF, 0x008080, 0xFFFF00, 0x808000, 0xFF00FF, 0x800080};
// Width factors of the line picker; DrawItem multiplies each by the system border width to get the
// pen width.
constexpr int kWidths[] = {1, 2, 4, 8};

// An item of the list is drawn selected; the box's own field never is.
bool selectedItem(const DRAWITEMSTRUCT& item) {
  return (item.itemState & ODS_SELECTED) && !(item.itemState & ODS_COMBOBOXEDIT);
}

// Only a reflected draw request that carries a structure is handled; anything else yields null, so
// the caller leaves the message to default handling.
const DRAWITEMSTRUCT* drawRequest(UINT message, LPARAM lParam) {
  return message == OCM_DRAWITEM && lParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam) : nullptr;
}

void fill(HDC dc, const RECT& rect, COLORREF colour) {
  // The brush is owned for this one fill and released when the function returns.
  UniqueBrush brush(CreateSolidBrush(colour));
  FillRect(dc, &rect, brush.get());
}

LRESULT itemData(HWND combo, int index) { return SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0); }

void addItem(HWND combo, LRESULT data) {
  // Items have empty text; what they show comes only from the item data set next, under the index
  // that CB_ADDSTRING returned.
  const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
  SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

// EnumFontFamiliesA calls this once per family. A face whose name is already listed is skipped, so
// faces_ holds one entry per distinct name in enumeration order. Returning 1 keeps the enumeration
// going.
int enumerateFace(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
  auto* faces = reinterpret_cast<std::vector<CFontPickerComboCtrl::Face>*>(data);
  for (const auto& face : *faces)
    if (std::strcmp(face.font.lfFaceName, font->lfFaceName) == 0) return 1;  // listed already
  faces->push_back(CFontPickerComboCtrl::Face{*font, *metrics, type});
  return 1;
}

}  // namespace

HWND CreateChildControl(HWND parent, int id, const char16_t* className, const char16_t* procClass, LONG style,
                        RECT rect) {
  WindowTable::Spec spec;
  spec.parent = parent;
  spec.className = className;
  spec.style = WS_CHILD | WS_VISIBLE | style;
  spec.id = id;
  // `rect` is relative to the parent; shifting it by the parent's screen origin gives the screen
  // rectangle the spec takes, e.g. a parent at (300, 40) and a left edge of 10 give a screen left
  // edge of 310.
  RECT origin{};
  GetWindowRect(parent, &origin);
  spec.screenRect = rect;
  OffsetRect(&spec.screenRect, origin.left, origin.top);
  // The window runs the system class's procedure, so it behaves as that system control under its
  // own class name.
  spec.proc = systemControlProc(procClass);
  return CreateWindowW(std::move(spec));
}

HWND CreatePickerCombo(HWND parent, int id, const char16_t* className, LONG style, RECT rect) {
  // A superclass of the system combo box.
  return CreateChildControl(parent, id, className, u"ComboBox", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | style,
                            rect);
}

namespace {

// A reflected WM_DRAWITEM for a picker whose items are one swatch or line.
template <class Picker>
bool drawReflected(const Picker& picker, UINT message, LPARAM lParam, LRESULT& result) {
  const DRAWITEMSTRUCT* item = drawRequest(message, lParam);
  if (!item) return false;
  picker.DrawItem(item->hDC, item->rcItem, static_cast<int>(item->itemID), selectedItem(*item));
  // Returning 1 tells the reflecting dialog the item is painted.
  result = 1;
  return true;
}

}  // namespace

bool CColorPickerComboCtrl::processMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  return drawReflected(*this, message, lParam, result);
}

bool CLineThinPickerComboCtrl::processMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  return drawReflected(*this, message, lParam, result);
}

bool CFontPickerComboCtrl::processMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  // Only the faces list is CBS_OWNERDRAWVARIABLE, so only it needs measuring. A height of 0 (no
  // face found) leaves the box's proposed height unchanged.
  if (message == OCM_MEASUREITEM && lParam) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    const int height = ItemHeight(static_cast<int>(item->itemID));
    if (height > 0) item->itemHeight = static_cast<UINT>(height);
    result = 1;
    return true;
  }
  const DRAWITEMSTRUCT* item = drawRequest(message, lParam);
  if (!item) return false;
  // Unlike the swatch pickers, the faces list also draws the focus rectangle.
  DrawItem(item->hDC, item->rcItem, static_cast<int>(item->itemID), selectedItem(*item),
           (item->itemState & ODS_FOCUS) != 0);
  result = 1;
  return true;
}

int CFontPickerComboCtrl::ItemHeight(int index) const {
  const Face* face = FaceAt(index);
  // E.g. a face whose tmHeight is 16 gets items 17 pixels high; an index with no face gives 0.
  return face ? static_cast<int>(face->metrics.tmHeight) + 1 : 0;
}

HWND CColorPickerComboCtrl::Create(HWND parent, int id, RECT rect) {
  const HWND combo = CreatePickerCombo(parent, id, kClassName, CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, rect);
  // Returns 0 when either the window creation or the subclassing fails; without the subclass,
  // reflected drawing would not reach DrawItem.
  if (!combo || !subclass(combo)) return 0;
  for (const COLORREF colour : kColours) addItem(combo, static_cast<LRESULT>(colour));
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  return combo;
}

void CColorPickerComboCtrl::DrawItem(HDC dc, RECT rect, int index, bool selected) const {
  // A negative index, as when an empty selection is drawn, paints nothing.
  if (index < 0) return;
  fill(dc, rect, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // Shrinking by 2 across and 1 down, then by 1 more, leaves a one-pixel black frame: on a 100×16
  // item the black rectangle is 96×14 and the swatch inside it 94×12.
  InflateRect(&rect, -2, -1);
  fill(dc, rect, RGB(0, 0, 0));
  InflateRect(&rect, -1, -1);
  // Only the low 24 bits of the item data are used as the colour.
  fill(dc, rect, static_cast<COLORREF>(itemData(hwnd(), index)) & 0xFFFFFF);
}

HWND CLineThinPickerComboCtrl::Create(HWND parent, int id, RECT rect) {
  const HWND combo = CreatePickerCombo(parent, id, kClassName, CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, rect);
  if (!combo || !subclass(combo)) return 0;
  for (const int width : kWidths) addItem(combo, width);
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  return combo;
}

void CLineThinPickerComboCtrl::DrawItem(HDC dc, RECT rect, int index, bool selected) const {
  if (index < 0) return;
  fill(dc, rect, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // E.g. factor 4 with a border width of 1 gives a 4-pixel pen.
  const int width = static_cast<int>(itemData(hwnd(), index)) * GetSystemMetrics(SM_CXBORDER);
  UniquePen pen(CreatePen(PS_INSIDEFRAME, width, RGB(0, 0, 0)));
  const SelectGuard select(dc, pen.get());
  // The line runs at the item's vertical middle, from 2 pixels inside each side edge.
  const int middle = (rect.top + rect.bottom) / 2;
  MoveToEx(dc, rect.left + 2, middle, nullptr);
  LineTo(dc, rect.right - 2, middle);
}

HWND CFontPickerComboCtrl::Create(HWND parent, int id, RECT rect) {
  // CBS_SORT orders items by name, so an item's list index differs from its position in faces_;
  // the item data stores that position for FaceAt.
  const HWND combo =
      CreatePickerCombo(parent, id, u"ComboBox", CBS_OWNERDRAWVARIABLE | CBS_SORT | CBS_HASSTRINGS, rect);
  if (!combo || !subclass(combo)) return 0;
  // The picker's own font: a copy of the default GUI font.
  const WindowDC screen(0);
  // A null family name enumerates one face per font family available to the screen DC.
  EnumFontFamiliesA(screen.get(), nullptr, enumerateFace, reinterpret_cast<LPARAM>(&faces_));
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    const std::u16string name = base::utf8ToWide(faces_[i].font.lfFaceName);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    // The measuring at the add saw no item data yet: set the height now.
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(at), ItemHeight(static_cast<int>(at)));
  }
  LOGFONTA gui;
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  const std::u16string guiFace = base::utf8ToWide(gui.lfFaceName);
  // Selects the item whose text equals the default GUI font's face name; CB_ERR (no such face)
  // falls back to item 0.
  const LRESULT found = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(guiFace.c_str()));
  SendMessageW(combo, CB_SETCURSEL, found == CB_ERR ? 0 : static_cast<WPARAM>(found), 0);
  return combo;
}

const CFontPickerComboCtrl::Face* CFontPickerComboCtrl::FaceAt(int index) const {
  if (index < 0) return nullptr;
  const LRESULT data = itemData(hwnd(), index);
  // Item data outside faces_, including the negative CB_ERR, yields null instead of an
  // out-of-range access.
  return data >= 0 && static_cast<std::size_t>(data) < faces_.size() ? &faces_[static_cast<std::size_t>(data)] : nullptr;
}

void CFontPickerComboCtrl::DrawItem(HDC dc, RECT rect, int index, bool selected, bool focus) const {
  const Face* face = FaceAt(index);
  if (!face) return;
  fill(dc, rect, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // The previous text colour and background mode are kept and put back after the text, so the DC
  // leaves as it came.
  const COLORREF previous = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const int mode = SetBkMode(dc, TRANSPARENT);
  // A font is created on each draw from the face's enumerated LOGFONT, so each name shows in its
  // own face.
  UniqueFont font(CreateFontIndirectA(&face->font));
  {
    // The inner block confines this guard to the text drawing, ending it before the colour and
    // mode are restored and before the font is destroyed.
    const SelectGuard select(dc, font.get());
    RECT text = rect;
    text.left += 3;
    DrawTextA(dc, face->font.lfFaceName, -1, &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  SetBkMode(dc, mode);
  SetTextColor(dc, previous);
  if (focus) DrawFocusRect(dc, &rect);
}

}  // namespace snapdeck
