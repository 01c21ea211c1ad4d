/*
 * Builds and runs the editing toolbar dialog. Two fixed rows of command ids become toolbars in a
 * rebar, and a row too wide for the screen is cut into pieces, each with its own band.
 * OnInitDialog runs the order: fonts and encoders, then measuring on a hidden toolbar (RowPieces,
 * cutRow), then building each piece (BuildRow → AddButtons → BuildPlaceholders). Combo boxes and a
 * static label are laid over the placeholder buttons. The getters find a command's toolbar through
 * rowOf, because a command may sit in any piece. OnCommand keeps the tool buttons exclusive,
 * toggles the style flags and forwards commands to overlay_.
 */
#include "modules/capture/CEditToolBarDlg.h"

#include <algorithm>

#include "modules/capture/CWinCapture.h"
#include "modules/capture/ToolbarImages.h"
#include "platform/base/utf.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"

namespace snapdeck {

using namespace win;

namespace {

// The two rows of buttons, left to right; 0 is a separator.
const std::vector<int> kFirstRow = {32768, 32770, 32769, 32771, 32772, 32773, 32774, 0, 32777, 0, 32776,
                                    0,     32783, 0,     32790, 32780, 32775, 0,     32781, 32782};
const std::vector<int> kSecondRow = {32778, 32784, 32786, 32788, 32789, 0, 32791};
// Resource ids of the image strips; each holds one image per non-separator button of its row, in
// row order.
constexpr int kFirstRowBitmap = 214;
constexpr int kSecondRowBitmap = 226;
// Offered in this order, and the first one is selected when the list is built.
constexpr const char16_t* kFontSizes[] = {u"8",  u"9",  u"10", u"11", u"12", u"14", u"16", u"18",
                                          u"20", u"22", u"24", u"26", u"28", u"36", u"48", u"72"};
// The size label's prefix; SizeLabelWidth measures it with the longest tail the label must fit.
constexpr char kSizeLabelString[] = "    图片大小：";  // string 105

// The controls laid over placeholder buttons: their width, and the height
// of their drop-down lists.
struct PlaceholderSize {
  int id;
  int width;
  int dropHeight;
};
// Pixel widths and drop heights. kSizeLabel is absent because its width is measured and it has no
// list.
constexpr PlaceholderSize kPlaceholderSizes[] = {
    {CEditToolBarDlg::kWidthPicker, 60, 120}, {CEditToolBarDlg::kColourPicker, 60, 120},
    {CEditToolBarDlg::kFontPicker, 160, 300}, {CEditToolBarDlg::kFontSizeList, 40, 120},
    {CEditToolBarDlg::kFormatList, 60, 120},
};

// Null for any id that is not a list placeholder; PlaceholderWidth turns that into 0, meaning no
// widening.
const PlaceholderSize* placeholderSize(int id) {
  for (const PlaceholderSize& size : kPlaceholderSizes)
    if (size.id == id) return &size;
  return nullptr;
}

// Where a row too wide for the room is cut: [begin, end) ranges of its
// buttons, each as wide as the room allows (at least one button), cut
// after a group of buttons where one ends inside the room.  The separator
// at a cut goes.  `rights` holds each button's right edge in the row.
std::vector<std::pair<std::size_t, std::size_t>> cutRow(const std::vector<int>& buttons,
                                                          const std::vector<int>& rights, int room) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t begin = 0;
  while (begin < buttons.size()) {
    // A piece is measured from the right edge of the button before it, so the width of [begin,end)
    // is rights[end-1] − left.
    const int left = begin == 0 ? 0 : rights[begin - 1];
    // Starting one past begin means every piece holds at least one button, even one wider than the
    // room, and the loop always advances.
    std::size_t end = begin + 1;
    while (end < buttons.size() && rights[end] - left <= room) ++end;
    std::size_t next = end;
    if (end < buttons.size()) {
      // Only a piece that stops before the row's end looks back for a separator. The search stops
      // above begin; without a separator, the cut stays at end.
      for (std::size_t i = end - 1; i > begin; --i) {
        if (buttons[i] == 0) {
          end = i;
          // Example: buttons {a,b,0,c,d}, rights {20,40,48,70,90}, room 75. The scan stops at end
          // 4 (90 > 75), and the separator at 2 gives piece [0,2) and a restart at 3. Then left is
          // 48, d fits (90−48 = 42), and the last piece is [3,5).
          next = i + 1;
          break;
        }
      }
    }
    pieces.emplace_back(begin, end);
    begin = next;
  }
  return pieces;
}

HWND childWindow(HWND parent, int id, const char16_t* className, LONG style, RECT rect) {
  return CreateChildControl(parent, id, className, className, style, rect);
}

// Makes a new font from the stock GUI font's LOGFONT. Unlike the stock object, it belongs to the
// caller, which holds it in labelFont_ or pickerFont_.
HFONT copyOfGuiFont() {
  LOGFONTA gui;
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  return CreateFontIndirectA(&gui);
}

}  // namespace

CEditToolBarDlg::~CEditToolBarDlg() {
  // Takes the dialog out of the loop's filters, so the loop cannot call preTranslateMessage on a
  // destroyed object.
  if (MessageLoop* loop = AppModule::getMessageLoop()) loop->removeMessageFilter(this);
}

// The window is a captioned popup owned by `owner`; OnInitDialog later resizes it to fit its rows.
HWND CEditToolBarDlg::Create(HWND owner) {
  DialogTemplate t;
  t.id = kDialogToolbar;
  t.style = WS_POPUP | WS_CAPTION;
  t.caption = u"编辑";
  t.font = u"MS Shell Dlg";
  t.pointSize = 8;
  t.cx = 346;
  t.cy = 34;
  return DialogImpl::create(t, owner);
}

// IsDialogMessageW gives this modeless dialog its keyboard navigation. It is reached only through
// the message filter that OnInitDialog adds, and it returns false until the window exists.
bool CEditToolBarDlg::preTranslateMessage(MSG* message) { return hwnd() && IsDialogMessageW(hwnd(), message); }

// TB_COMMANDTOINDEX gives −1 for a command that is not in that toolbar, so this finds the piece
// holding `id`. It returns 0 when no piece does, for example before OnInitDialog.
HWND CEditToolBarDlg::rowOf(int id) const {
  for (const HWND row : rows_) {
    if (row && SendMessageW(row, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0) >= 0) return row;
  }
  return 0;
}

void CEditToolBarDlg::EnableUndo(bool enable) {
  // Does nothing while no row holds the undo button.
  if (const HWND row = rowOf(kCommandUndo)) {
    SendMessageW(row, TB_ENABLEBUTTON, kCommandUndo, MAKELPARAM(enable ? 1 : 0, 0));
  }
}

bool CEditToolBarDlg::undoEnabled() const {
  const HWND row = rowOf(kCommandUndo);
  return row && SendMessageW(row, TB_ISBUTTONENABLED, kCommandUndo, 0) != 0;
}

void CEditToolBarDlg::Press(int id, bool pressed) {
  // Like every button setter here, this silently skips ids that no row holds.
  if (const HWND row = rowOf(id)) SendMessageW(row, TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELPARAM(pressed ? 1 : 0, 0));
}

bool CEditToolBarDlg::buttonChecked(int id) const {
  const HWND row = rowOf(id);
  return row && SendMessageW(row, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) != 0;
}

RECT CEditToolBarDlg::buttonRect(int id) const {
  const HWND row = rowOf(id);
  RECT rect{}, origin{};
  // An empty RECT means the id is not in any row.
  if (!row || !SendMessageW(row, TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&rect))) return RECT{};
  GetWindowRect(row, &origin);
  // TB_GETRECT is in the toolbar's own coordinates; shifting by the row's window origin gives
  // screen coordinates.
  OffsetRect(&rect, origin.left, origin.top);
  return rect;
}

HWND CEditToolBarDlg::control(int id) const {
  // Maps placeholder ids to the controls laid over them; any other id gives 0.
  switch (id) {
    case kWidthPicker: return widths_.hwnd();
    case kColourPicker: return colours_.hwnd();
    case kFontPicker: return fonts_.hwnd();
    case kFontSizeList: return sizeList_;
    case kFormatList: return formatList_;
    case kSizeLabel: return sizeLabel_;
    default: return 0;
  }
}

int CEditToolBarDlg::selectedWidth() const {
  const LRESULT at = SendMessageW(widths_.hwnd(), CB_GETCURSEL, 0, 0);
  // Width 1 when nothing is selected; otherwise the selected item's data.
  return at < 0 ? 1 : static_cast<int>(SendMessageW(widths_.hwnd(), CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

COLORREF CEditToolBarDlg::selectedColour() const {
  const LRESULT at = SendMessageW(colours_.hwnd(), CB_GETCURSEL, 0, 0);
  // 0xFFFFFFFF cannot clash with a real colour, because selected colours are masked to 24 bits.
  if (at < 0) return 0xFFFFFFFF;
  return static_cast<COLORREF>(SendMessageW(colours_.hwnd(), CB_GETITEMDATA, static_cast<WPARAM>(at), 0)) & 0xFFFFFF;
}

const LOGFONTA* CEditToolBarDlg::selectedFace() const {
  const LRESULT at = SendMessageW(fonts_.hwnd(), CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL's result goes straight to FaceAt; the result is null when it gives no face.
  const CFontPickerComboCtrl::Face* face = fonts_.FaceAt(static_cast<int>(at));
  return face ? &face->font : nullptr;
}

std::string CEditToolBarDlg::fontSizeText() const {
  // The list's text as UTF-8, or empty when the conversion fails.
  return base::tryWideToUtf8(GetWindowTextW(sizeList_)).value_or("");
}

const Gdiplus::ImageCodecInfo* CEditToolBarDlg::selectedEncoder() const {
  const LRESULT chosen = SendMessageW(formatList_, CB_GETCURSEL, 0, 0);
  if (chosen < 0) return nullptr;
  const auto index = static_cast<std::size_t>(SendMessageW(formatList_, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
  // Null when nothing is selected or the stored index is beyond `encoders`.
  return index < encoders.size() ? &encoders[index] : nullptr;
}

std::u16string CEditToolBarDlg::selectedFormatName() const { return GetWindowTextW(formatList_); }

void CEditToolBarDlg::SetSizeLabel(const std::string& text) {
  SetWindowTextA(sizeLabel_, text);
  // Erasing the background on repaint keeps the tail of a longer earlier text from showing.
  InvalidateRect(sizeLabel_, nullptr, 1);
}

// A toolbar row: the buttons [begin, end) of a row of buttons, with the
// images of the row's strip, one per button in the row's order, no text.
HWND CEditToolBarDlg::BuildRow(int bitmap, const std::vector<int>& buttons, std::size_t begin, std::size_t end) {
  const HWND row = MakeToolbar(true);
  if (!row) return 0;
  // The whole row's image count, because every piece loads the full strip.
  const int images = static_cast<int>(std::count_if(buttons.begin(), buttons.end(), [](int id) { return id != 0; }));
  const UniqueBitmap strip(LoadToolbarBitmap(bitmap));
  const TBADDBITMAP add{0, reinterpret_cast<std::uintptr_t>(strip.get())};
  SendMessageW(row, TB_ADDBITMAP, static_cast<WPARAM>(images), reinterpret_cast<LPARAM>(&add));
  const std::vector<int> own(buttons.begin() + static_cast<std::ptrdiff_t>(begin),
                             buttons.begin() + static_cast<std::ptrdiff_t>(end));
  // A piece indexes the full strip from the images of the buttons before it. Example: in the
  // second row, a piece starting at index 6 skips the separator, so firstImage = 5.
  const int firstImage =
      static_cast<int>(std::count_if(buttons.begin(), buttons.begin() + static_cast<std::ptrdiff_t>(begin),
                                     [](int id) { return id != 0; }));
  AddButtons(row, own, firstImage);
  // Placeholders go in after the buttons, since they read and widen button rects.
  BuildPlaceholders(row, own);
  SIZE size{};
  SendMessageW(row, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
  // Sizes the toolbar to its widened buttons; OnInitDialog reads this window rect for the band's
  // size.
  SetWindowPos(row, 0, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return row;
}

HWND CEditToolBarDlg::MakeToolbar(bool visible) {
  WindowTable::Spec spec;
  // A child of the rebar; RowPieces makes a hidden one for measuring only.
  spec.parent = rebar_;
  spec.className = kToolbarClass;
  spec.style = (visible ? WS_VISIBLE : 0) | WS_CHILD | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS |
               CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN;
  spec.proc = systemControlProc(kToolbarClass);
  const HWND toolbar = CreateWindowW(std::move(spec));
  if (!toolbar) return 0;
  // Must come before any TB_ADDBUTTONSW, or the toolbar cannot read the TBBUTTON array.
  SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // Image cells are 16 by 15 pixels.
  SendMessageW(toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
  return toolbar;
}

void CEditToolBarDlg::AddButtons(HWND toolbar, const std::vector<int>& buttons, int firstImage) {
  std::vector<TBBUTTON> made;
  int image = firstImage;
  for (const int id : buttons) {
    TBBUTTON button;
    button.idCommand = id;
    button.fsStyle = id == 0 ? BTNS_SEP : BTNS_BUTTON;
    // Separators take image 0 and do not advance the count, so button images stay aligned with the
    // strip.
    button.iBitmap = id == 0 ? 0 : image++;
    made.push_back(button);
  }
  SendMessageW(toolbar, TB_ADDBUTTONSW, made.size(), reinterpret_cast<LPARAM>(made.data()));
}

// The row cut into pieces no wider than the room, measured on a hidden
// toolbar whose placeholder buttons are as wide as their controls will be.
std::vector<std::pair<std::size_t, std::size_t>> CEditToolBarDlg::RowPieces(const std::vector<int>& buttons, int room) {
  const HWND measure = MakeToolbar(false);
  // Without a measuring toolbar, the row stays whole as one piece.
  if (!measure) return {{0, buttons.size()}};
  AddButtons(measure, buttons, 0);
  std::vector<int> rights;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // Placeholders are widened before measuring so that the rights match the row BuildRow will
    // make.
    if (const int width = PlaceholderWidth(buttons[i]); width > 0) {
      TBBUTTONINFOW info;
      info.dwMask = TBIF_SIZE;
      info.cx = static_cast<WORD>(width);
      SendMessageW(measure, TB_SETBUTTONINFOW, static_cast<WPARAM>(buttons[i]), reinterpret_cast<LPARAM>(&info));
    }
  }
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    RECT rect{};
    // Read by index, left to right; the rights are in the toolbar's coordinates, as cutRow
    // expects.
    SendMessageW(measure, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rect));
    rights.push_back(rect.right);
  }
  DestroyWindow(measure);
  return cutRow(buttons, rights, room);
}

int CEditToolBarDlg::PlaceholderWidth(int id) const {
  // The size label's width is measured; list placeholders use the table, and other buttons keep
  // their own width (0).
  if (id == kSizeLabel) return SizeLabelWidth();
  const PlaceholderSize* size = placeholderSize(id);
  return size ? size->width : 0;
}

// As wide as the longest label the image writer can set, measured on a
// plain device context of the dialog; on a screen narrower than that, as
// wide as a row can be there (the end of a long label is then cut).
int CEditToolBarDlg::SizeLabelWidth() const {
  const WindowDC dc(hwnd());
  const std::string longest = std::string(kSizeLabelString) + "(9999,9999) ~ 999999999MBK";
  SIZE extent{};
  // Uses the label's own font, which BuildPlaceholder also gives the label, so the measurement
  // matches what is drawn.
  const SelectGuard select(dc.get(), labelFont_.get());
  GetTextExtentPoint32A(dc.get(), longest.c_str(), static_cast<int>(longest.size()), &extent);
  // Clamped to between 1 and rowRoom_; OnInitDialog sets rowRoom_ before any row is measured.
  return std::max(1, std::min(static_cast<int>(extent.cx), rowRoom_));
}

// Each placeholder gets its control over its button, the button widened
// to the control; later placeholders move with the widened buttons.
void CEditToolBarDlg::BuildPlaceholders(HWND toolbar, const std::vector<int>& buttons) {
  for (const int id : buttons) {
    if (id == 0) continue;
    RECT at{};
    // Read after the earlier placeholders have widened their buttons, so `at` is the button's
    // current position.
    SendMessageW(toolbar, TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&at));
    const HWND made = BuildPlaceholder(toolbar, id, at);
    // Non-placeholder buttons get no control and keep their width.
    if (!made) continue;
    RECT rect{};
    GetWindowRect(made, &rect);
    TBBUTTONINFOW info;
    info.dwMask = TBIF_SIZE;
    // The button takes the control's full window width, dropped list included in the height only.
    info.cx = static_cast<WORD>(rect.right - rect.left);
    SendMessageW(toolbar, TB_SETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
  }
}

HWND CEditToolBarDlg::BuildPlaceholder(HWND toolbar, int id, RECT at) {
  auto dropping = [&at](int control) {
    // Dereferences without a check; only ids listed in kPlaceholderSizes reach here.
    const PlaceholderSize& size = *placeholderSize(control);
    // A combo box's window height includes its drop-down list, so dropHeight sets the list's
    // height.
    return RECT{at.left, at.top, at.left + size.width, at.top + size.dropHeight};
  };
  switch (id) {
    case kWidthPicker:
      return widths_.Create(toolbar, id, dropping(id));
    case kColourPicker:
      return colours_.Create(toolbar, id, dropping(id));
    case kFontPicker: {
      const HWND made = fonts_.Create(toolbar, id, dropping(id));
      // pickerFont_ keeps this font alive while the picker uses it.
      pickerFont_.reset(copyOfGuiFont());
      SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(pickerFont_.get()), 0);
      return made;
    }
    case kFontSizeList: {
      sizeList_ = childWindow(toolbar, id, u"ComboBox", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, dropping(id));
      SendMessageW(sizeList_, WM_SETFONT, reinterpret_cast<WPARAM>(font()), 0);
      for (const char16_t* size : kFontSizes) SendMessageW(sizeList_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
      // Selects the first size, so fontSizeText is never empty after building.
      SendMessageW(sizeList_, CB_SETCURSEL, 0, 0);
      return sizeList_;
    }
    case kFormatList:
      formatList_ = childWindow(toolbar, id, u"ComboBox", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, dropping(id));
      SendMessageW(formatList_, WM_SETFONT, reinterpret_cast<WPARAM>(font()), 0);
      FillFormatList(formatList_);
      return formatList_;
    case kSizeLabel:
      sizeLabel_ = childWindow(toolbar, id, u"Static", SS_CENTERIMAGE,
                               RECT{at.left, at.top, at.left + SizeLabelWidth(), at.bottom});
      SendMessageW(sizeLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_.get()), 0);
      return sizeLabel_;
    default:
      return 0;
  }
}

void CEditToolBarDlg::FillFormatList(HWND list) {
  // JPEG first (BMP when there is no JPEG), then the other BMP, JPEG and
  // PNG encoders in the encoders' order; the item data is the index.
  std::size_t first = encoders.size();
  // The inner loop stops once `first` is set, so the BMP search only runs when there is no JPEG
  // encoder.
  for (const char16_t* mime : {u"image/jpeg", u"image/bmp"}) {
    for (std::size_t i = 0; i < encoders.size() && first == encoders.size(); ++i)
      if (encoders[i].MimeType == mime) first = i;
  }
  auto add = [&](std::size_t index) {
    const LRESULT at =
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(encoders[index].FormatDescription.c_str()));
    // The item data is the index into `encoders`, which selectedEncoder reads back.
    SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(index));
  };
  // With neither JPEG nor BMP, the list starts with the first PNG, if there is one.
  if (first < encoders.size()) add(first);
  for (std::size_t i = 0; i < encoders.size(); ++i) {
    const auto& type = encoders[i].MimeType;
    if (i != first && (type == u"image/bmp" || type == u"image/jpeg" || type == u"image/png")) add(i);
  }
  SendMessageW(list, CB_SETCURSEL, 0, 0);
}

void CEditToolBarDlg::OnInitDialog() {
  // Both come before the rows: SizeLabelWidth needs labelFont_, and FillFormatList needs
  // `encoders`.
  labelFont_.reset(copyOfGuiFont());
  Gdiplus::GetImageEncoders(&encoders);
  WindowTable::Spec spec;
  spec.parent = hwnd();
  spec.className = kRebarClass;
  spec.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | RBS_BANDBORDERS | RBS_VARHEIGHT |
               RBS_AUTOSIZE | CCS_NODIVIDER;
  spec.proc = systemControlProc(kRebarClass);
  rebar_ = CreateWindowW(std::move(spec));
  // Each row as one toolbar; a row wider than the screen leaves room for
  // is cut into pieces, each a row of its own, so every control stays on
  // the screen.
  RECT own{}, client{};
  GetWindowRect(hwnd(), &own);
  GetClientRect(hwnd(), &client);
  // The width the border and caption add to the client area.
  const int frame = (own.right - own.left) - (client.right - client.left);
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  // rowRoom_ is the client width a full-screen dialog would have, minus a margin of 4.
  rowRoom_ = screen - frame - 4;
  int widest = 0;
  for (const auto& [bitmap, buttons] : {std::pair{kFirstRowBitmap, &kFirstRow}, {kSecondRowBitmap, &kSecondRow}}) {
    for (const auto& [begin, end] : RowPieces(*buttons, rowRoom_)) {
      const HWND row = BuildRow(bitmap, *buttons, begin, end);
      RECT rect{};
      GetWindowRect(row, &rect);
      REBARBANDINFOW band;
      band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
      // Every band after the first starts a new line of the rebar, so each piece is its own row.
      band.fStyle = rows_.empty() ? 0 : RBBS_BREAK;
      band.hwndChild = row;
      band.cxMinChild = static_cast<UINT>(rect.right - rect.left);
      band.cyMinChild = static_cast<UINT>(rect.bottom - rect.top);
      // −1 appends the band after the others.
      SendMessageW(rebar_, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
      widest = std::max(widest, static_cast<int>(rect.right - rect.left));
      rows_.push_back(row);
    }
  }
  currentTool_ = kToolSelect;
  Press(kToolSelect, true);
  // The button states are set only now, since rowOf needs the finished rows.
  EnableUndo(false);
  // As wide as the widest row, never narrower than it is unless that
  // would pass the screen's width; as high as the rebar when that is
  // higher.
  int width = std::max<int>(own.right - own.left, widest + 4);
  if (width > screen) width = std::max(screen, widest + frame + 4);
  // The window height grows to the rebar's height when the rebar is taller.
  const int height = std::max<int>(own.bottom - own.top, static_cast<int>(SendMessageW(rebar_, RB_GETBARHEIGHT, 0, 0)));
  SetWindowPos(hwnd(), 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  // Has the rebar lay out its bands for the new size.
  SendMessageW(rebar_, WM_SIZE, 0, 0);
  // From here, preTranslateMessage sees the loop's messages.
  if (MessageLoop* loop = AppModule::getMessageLoop()) loop->addMessageFilter(this);
}

void CEditToolBarDlg::OnSelectTool(int id) {
  // The tools form the contiguous id range kToolSelect..kToolText; exactly one stays pressed.
  for (int tool = kToolSelect; tool <= kToolText; ++tool) Press(tool, tool == id);
  currentTool_ = id;
  overlay_.OnToolCommand(id);
}

void CEditToolBarDlg::OnCommand(int id, int code) {
  if (code == CBN_SELCHANGE) {
    // A change in the format list sends kCommandFormat; a change in any other list repeats the
    // current tool's command to overlay_.
    overlay_.OnToolCommand(id == kFormatList ? kCommandFormat : currentTool_);
    return;
  }
  // The lists' other notifications (drop-down, close-up, focus) change
  // nothing.
  if (code != BN_CLICKED) return;
  if (id >= kToolSelect && id <= kToolText) {
    OnSelectTool(id);
  } else if (id == IDOK || id == kCommandFinish) {
    overlay_.OnToolCommand(kCommandFinish);
  } else if (id == IDCANCEL) {
    overlay_.OnToolCommand(IDCANCEL);
  } else if (id == kCommandCopy || id == kCommandSaveAs || id == kCommandCancel || id == kCommandUndo) {
    overlay_.OnToolCommand(id);
  } else if (id == kBold || id == kItalic || id == kUnderline) {
    // Each style button toggles its flag and its pressed state, then the current tool's command is
    // sent again.
    bool& flag = id == kBold ? bold_ : id == kItalic ? italic_ : underline_;
    flag = !flag;
    Press(id, flag);
    overlay_.OnToolCommand(currentTool_);
  }
}

bool CEditToolBarDlg::processMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      // Returning 1 from WM_INITDIALOG lets the system set the default focus.
      result = 1;
      return true;
    case WM_DESTROY:
      if (MessageLoop* loop = AppModule::getMessageLoop()) loop->removeMessageFilter(this);
      // Returning false also lets default handling run.
      return false;
    case WM_GETDLGCODE:
      result = 5;  // arrow keys and all keys
      return true;
    case WM_COMMAND:
      // LOWORD holds the control id and HIWORD the notification code.
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return true;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      // Owner-draw messages are passed to ReflectNotifications and not handled here.
      return ReflectNotifications(hwnd(), message, wParam, lParam, result);
    default:
      return false;
  }
}

}  // namespace snapdeck
