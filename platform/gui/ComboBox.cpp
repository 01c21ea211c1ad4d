// The combo box of the drop-down list kind.  Its window is the selection
// field with its arrow button; a press on it drops the list, a popup window
// of its own ("ComboLBox") under the field (above it when the screen ends),
// which takes the mouse until it closes.  A click on an item chooses it; a
// press outside closes the list and is spent on that.  The keyboard works
// the field: arrows, Home, End, Page Up and Down choose, a character jumps
// to the next item that starts with it, F4 drops the list or closes it;
// while the list is down the arrows move through it, Enter takes the item
// and Esc leaves the choice as it was.  Every change of the choice tells
// the parent (CBN_SELCHANGE), once the list has closed.
//
// Owner-drawn boxes have their parent draw the field and the items
// (WM_DRAWITEM) and measure them (WM_MEASUREITEM: once for a fixed height,
// for each item added for a variable one).  The field is as high as an
// item plus its edges; the height the box was created with is how far the
// list may drop.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Input.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "platform/gui/internal/ControlParts.h"

namespace win::controls {
namespace {

// kFieldEdges is the height the field adds around one item; paintField insets the item by 3 pixels
// at top and bottom.
constexpr int kArrowWidth = 17;
constexpr int kFieldEdges = 6;
// This width is taken from the right of the list only when the items overflow it.
constexpr int kScrollWidth = 17;

// A height of 0 means the shared itemHeight_ applies; add sets it only in variable owner-drawn
// boxes.
struct Item {
  std::u16string text;
  LPARAM data = 0;
  int height = 0;
};

// enable_shared_from_this lets the popup list's procedure hold a weak reference, so messages that
// arrive after the box is gone fall through to DefWindowProcW.
class ComboBox final : public Control, public std::enable_shared_from_this<ComboBox> {
 public:
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // self_ is refreshed on every message so that helpers called from the list's procedure still
    // address the field window.
    self_ = window;
    // CB_ messages are answered first; any message listMessage does not know falls through to the
    // switch.
    if (const std::optional<LRESULT> answer = listMessage(message, wParam, lParam)) return *answer;
    switch (message) {
      case WM_CREATE:
        create(window);
        return 0;
      case WM_DESTROY:
        closeList(false);
        return 0;
      case WM_GETDLGCODE:
        // While the list is down Enter and Esc are its own.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (list_ ? DLGC_WANTALLKEYS : 0);
      case WM_PAINT:
        paintField(window);
        return 0;
      case WM_LBUTTONDOWN:
        SetFocus(window);
        InvalidateRect(window, nullptr, 1);
        // Focus and repaint happen even when disabled; only an enabled box drops its list.
        if (IsWindowEnabled(window)) dropList();
        return 0;
      case WM_KEYDOWN:
        key(static_cast<UINT>(wParam));
        return 0;
      case WM_CHAR:
        jumpTo(static_cast<char16_t>(wParam));
        return 0;
      case WM_SETFONT:
        fallback(window, message, wParam, lParam);
        // Once the new font is stored, boxes that are not owner-drawn take its line height plus 2,
        // and the field is resized to match.
        if (!ownerDrawn()) setItemHeight(lineHeight(font()) + 2);
        return 0;
      default:
        return fallback(window, message, wParam, lParam);
    }
  }

 private:
  LONG style() const { return GetWindowLongW(self_, GWL_STYLE); }
  bool ownerDrawn() const { return (style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
  bool variable() const { return (style() & CBS_OWNERDRAWVARIABLE) != 0; }
  int count() const { return static_cast<int>(items_.size()); }
  // WPARAM is unsigned, so -1 wraps to a huge value and is refused.
  bool valid(WPARAM index) const { return index < items_.size(); }
  int heightOf(int index) const {
    return variable() && items_[static_cast<std::size_t>(index)].height > 0
               ? items_[static_cast<std::size_t>(index)].height
               : itemHeight_;
  }

  // ---- the list of strings ----

  std::optional<LRESULT> listMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto index = static_cast<std::size_t>(wParam);
    // A null lParam reads as empty text.
    auto textOf = [lParam] { return std::u16string(lParam ? reinterpret_cast<const char16_t*>(lParam) : u""); };
    switch (message) {
      case CB_ADDSTRING: return add(textOf(), -1);
      case CB_INSERTSTRING: {
        // -1 or count() appends. For example, with 3 items index 3 appends and index 4 gives
        // CB_ERR.
        const int at = wParam == static_cast<WPARAM>(-1) ? count() : static_cast<int>(wParam);
        if (at < 0 || at > count()) return CB_ERR;
        return add(textOf(), at);
      }
      case CB_DELETESTRING:
        if (!valid(wParam)) return CB_ERR;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        // Deleting the chosen item clears the choice; deleting an earlier item shifts the choice
        // down so it still names the same item.
        if (selected_ == static_cast<int>(index)) selected_ = -1;
        if (selected_ > static_cast<int>(index)) --selected_;
        showSelection();
        return count();
      case CB_RESETCONTENT:
        items_.clear();
        selected_ = -1;
        showSelection();
        return 0;
      case CB_GETCOUNT: return count();
      case CB_GETCURSEL: return selected_;
      case CB_SETCURSEL:
        // An invalid index clears the choice and also answers CB_ERR.
        selected_ = valid(wParam) ? static_cast<int>(index) : -1;
        showSelection();
        return valid(wParam) ? static_cast<LRESULT>(index) : CB_ERR;
      case CB_GETLBTEXTLEN: return valid(wParam) ? static_cast<LRESULT>(items_[index].text.size()) : CB_ERR;
      case CB_GETLBTEXT: {
        if (!valid(wParam) || !lParam) return CB_ERR;
        const auto& text = items_[index].text;
        auto* out = reinterpret_cast<char16_t*>(lParam);
        // The caller's buffer must hold text.size() + 1 characters; the returned length leaves out
        // the terminator.
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = u'\0';
        return static_cast<LRESULT>(text.size());
      }
      case CB_GETITEMDATA: return valid(wParam) ? items_[index].data : CB_ERR;
      case CB_SETITEMDATA:
        if (!valid(wParam)) return CB_ERR;
        items_[index].data = lParam;
        return 0;
      case CB_FINDSTRINGEXACT: {
        const std::u16string wanted = textOf();
        for (int i = 0; i < count(); ++i) {
          // Whole texts are compared, without regard to case, from the first item on, and the
          // first match is returned.
          if (base::equalsNoCase(items_[static_cast<std::size_t>(i)].text, wanted)) return i;
        }
        return CB_ERR;
      }
      case CB_SETITEMHEIGHT:
        // -1 resizes the field; an item index sets that item's height in a variable box; any other
        // index sets the shared height (at least 1) without resizing the field.
        if (wParam == static_cast<WPARAM>(-1)) {
          setFieldHeight(static_cast<int>(lParam));
        } else if (variable() && valid(wParam)) {
          items_[index].height = static_cast<int>(lParam);
        } else {
          itemHeight_ = std::max(1, static_cast<int>(lParam));
        }
        return 0;
      case CB_GETITEMHEIGHT:
        // The field height minus its edges gives back the item height that setFieldHeight was last
        // given.
        if (wParam == static_cast<WPARAM>(-1)) return fieldHeight_ - kFieldEdges;
        return valid(wParam) ? heightOf(static_cast<int>(index)) : itemHeight_;
      case CB_SHOWDROPDOWN:
        wParam ? dropList() : closeList(false);
        return 1;
      case CB_GETDROPPEDSTATE: return list_ ? 1 : 0;
      case CB_GETDROPPEDCONTROLRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = listRect();
        return 1;
      case CB_GETTOPINDEX: return top_;
      default: return std::nullopt;
    }
  }

  // A negative `at` appends, or for CBS_SORT inserts after every item whose text is equal or
  // smaller. Text is compared by char16_t code units, so "B" (0x42) sorts before "a" (0x61).
  LRESULT add(std::u16string text, int at) {
    Item item{std::move(text), 0, 0};
    if (at < 0) {
      auto place = items_.end();
      if (style() & CBS_SORT) {
        place = std::upper_bound(items_.begin(), items_.end(), item,
                                 [](const Item& a, const Item& b) { return a.text < b.text; });
      }
      at = static_cast<int>(place - items_.begin());
    }
    items_.insert(items_.begin() + at, std::move(item));
    // The choice shifts with the insertion: if item 2 is chosen and an item is inserted at 1, the
    // choice becomes 3.
    if (selected_ >= at) ++selected_;
    // The new item's data is still 0 when the parent measures it.
    if (variable()) items_[static_cast<std::size_t>(at)].height = measure(at);
    return at;
  }

  // ---- geometry ----

  void create(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // The creation height is kept as how far the list may drop, before setFieldHeight shrinks the
    // window to the field.
    dropHeight_ = rect.bottom - rect.top;
    itemHeight_ = lineHeight(font()) + 2;
    if (ownerDrawn()) {
      // An answer of 0 from the parent keeps the font-based height.
      const int measured = measure(-1);
      if (measured > 0) itemHeight_ = measured;
    }
    setFieldHeight(itemHeight_);
  }

  // The parent gets the current itemHeight_ as a default and may overwrite it; whatever is left is
  // returned. For index -1 the itemID wraps to the largest UINT and the item data is 0.
  int measure(int index) {
    MEASUREITEMSTRUCT item;
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(self_));
    item.itemID = static_cast<UINT>(index);
    item.itemHeight = static_cast<UINT>(itemHeight_);
    item.itemData = index >= 0 ? static_cast<std::uintptr_t>(items_[static_cast<std::size_t>(index)].data) : 0;
    forwardToParent(self_, WM_MEASUREITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    return static_cast<int>(item.itemHeight);
  }

  void setItemHeight(int height) {
    itemHeight_ = std::max(1, height);
    setFieldHeight(itemHeight_);
  }

  // The window is the field only; what it was made taller by is the list's.
  void setFieldHeight(int itemHeight) {
    // With the default item height of 16, the field is 22 high.
    fieldHeight_ = std::max(1, itemHeight) + kFieldEdges;
    RECT rect{};
    GetWindowRect(self_, &rect);
    SetWindowPos(self_, 0, 0, 0, rect.right - rect.left, fieldHeight_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  int listHeight() const {
    int items = 0;
    for (int i = 0; i < count(); ++i) items += heightOf(i);
    // Room is the drop height below the field, but at least one item plus the 2-pixel border. For
    // example, drop height 150, field 22 and three 16-pixel items give room 128 and a list 48 + 2
    // = 50 high.
    const int room = std::max(dropHeight_ - fieldHeight_, itemHeight_ + 2);
    return std::min(room, std::max(items, itemHeight_) + 2);
  }

  RECT listRect() const {
    RECT field{};
    GetWindowRect(self_, &field);
    const int height = listHeight();
    RECT rect{field.left, field.bottom, field.right, field.bottom + height};
    // The list moves above the field only if it runs past the screen's bottom and fits above;
    // otherwise it stays below.
    if (rect.bottom > Screen::height() && field.top - height >= 0) rect = RECT{field.left, field.top - height, field.right, field.top};
    return rect;
  }

  bool scrolls() const {
    int items = 0;
    for (int i = 0; i < count(); ++i) items += heightOf(i);
    // The same 2-pixel border as in listHeight is counted, so the list scrolls exactly when it was
    // capped.
    return items + 2 > listHeight();
  }

  // The item at a point of the list (client coordinates), or -1.
  int itemAt(POINT point) const {
    // The border and the scroll strip lie outside listClient, so points there give -1.
    RECT client = listClient();
    if (!PtInRect(&client, point)) return -1;
    int y = client.top;
    for (int i = top_; i < count(); ++i) {
      if (point.y < y + heightOf(i)) return i;
      y += heightOf(i);
    }
    return -1;
  }

  RECT listClient() const {
    RECT rect{};
    GetClientRect(list_, &rect);
    InflateRect(&rect, -1, -1);
    if (scrolls()) rect.right -= kScrollWidth;
    return rect;
  }

  int visibleRows() const {
    const RECT client = listClient();
    int y = client.top, rows = 0;
    // Only rows that fit wholly are counted, with at least 1 so that paging always moves.
    for (int i = top_; i < count() && y + heightOf(i) <= client.bottom; ++i, ++rows) y += heightOf(i);
    return std::max(rows, 1);
  }

  void ensureVisible(int index) {
    if (index < 0) return;
    // Scrolling up jumps straight to the index; scrolling down moves one row at a time and never
    // goes past the last item.
    if (index < top_) top_ = index;
    while (index >= top_ + visibleRows() && top_ < count() - 1) ++top_;
  }

  // ---- the drop-down list ----

  void dropList() {
    if (list_ || !IsWindow(self_)) return;
    notifyParent(self_, CBN_DROPDOWN);
    // The highlight starts on the current choice, and the list starts scrolled to the top.
    highlight_ = selected_;
    top_ = 0;
    const RECT rect = listRect();
    WindowTable::Spec spec;
    spec.className = kComboListClass;
    spec.style = WS_POPUP | WS_BORDER | WS_VISIBLE;
    spec.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    spec.owner = GetAncestorRoot(self_);
    spec.screenRect = rect;
    const std::weak_ptr<ComboBox> weak = weak_from_this();
    // The weak pointer keeps the list's procedure from holding the box alive.
    spec.proc = [weak](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      const std::shared_ptr<ComboBox> combo = weak.lock();
      return combo ? combo->listHandle(window, message, wParam, lParam)
                   : DefWindowProcW(window, message, wParam, lParam);
    };
    // If creation fails, CBN_DROPDOWN has already been sent, but there is no capture and list_
    // stays 0.
    list_ = CreateWindowW(std::move(spec));
    if (!list_) return;
    ensureVisible(highlight_);
    // With capture, presses outside the list still reach listHandle, where press closes the list.
    SetCapture(list_);
    InvalidateRect(self_, nullptr, 1);
  }

  void closeList(bool take) {
    if (!list_) return;
    // list_ is zeroed before DestroyWindow, so a closeList reached again while destroying returns
    // at once.
    const HWND list = std::exchange(list_, 0);
    ReleaseCapture();
    DestroyWindow(list);
    if (!IsWindow(self_)) return;
    InvalidateRect(self_, nullptr, 1);
    // The parent hears SELENDOK or SELENDCANCEL, then CLOSEUP, and only then SELCHANGE from
    // choose.
    notifyParent(self_, take ? CBN_SELENDOK : CBN_SELENDCANCEL);
    notifyParent(self_, CBN_CLOSEUP);
    if (take) choose(highlight_);
  }

  // A new choice, told to the parent when it changed.
  void choose(int index) {
    // An out-of-range index, or the current choice, changes nothing and notifies no one.
    if (index < 0 || index >= count() || index == selected_) return;
    selected_ = index;
    showSelection();
    notifyParent(self_, CBN_SELCHANGE);
  }

  LRESULT listHandle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_PAINT:
        paintList(window);
        return 0;
      case WM_MOUSEMOVE: {
        const int at = itemAt(pointOf(lParam));
        if (at >= 0 && at != highlight_) {
          highlight_ = at;
          InvalidateRect(window, nullptr, 1);
        }
        return 0;
      }
      case WM_LBUTTONDOWN:
        press(window, pointOf(lParam));
        return 0;
      case WM_LBUTTONUP:
        release(pointOf(lParam));
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  void press(HWND window, POINT point) {
    RECT client{};
    GetClientRect(window, &client);
    if (!PtInRect(&client, point)) {
      // Outside the list (the field included): the list closes and the
      // press goes no further.
      closeList(false);
      return;
    }
    const RECT items = listClient();
    // A press in the scroll strip pages: the upper half goes back and the lower half goes forward.
    // For example, with 20 items and 5 rows, top 0 becomes 5, and top 15 stays 15.
    if (point.x >= items.right && scrolls()) {
      const int page = visibleRows();
      top_ = point.y < (client.top + client.bottom) / 2 ? std::max(0, top_ - page)
                                                        : std::min(std::max(0, count() - page), top_ + page);
      InvalidateRect(window, nullptr, 1);
      return;
    }
    const int at = itemAt(point);
    if (at >= 0) {
      highlight_ = at;
      InvalidateRect(window, nullptr, 1);
    }
  }

  // The release of the press that dropped the list, or one away from the
  // items, leaves the list down.
  void release(POINT point) {
    // A release away from the items, or outside the list, leaves it down.
    const int at = itemAt(point);
    if (at < 0) return;
    highlight_ = at;
    closeList(true);
  }

  void key(UINT key) {
    if (key == VK_F4) {
      // F4 with the list down takes the highlighted item.
      list_ ? closeList(true) : dropList();
      return;
    }
    // While the list is down, navigation moves only the highlight; the choice changes when the
    // list closes.
    if (list_) {
      if (key == VK_RETURN) closeList(true);
      if (key == VK_ESCAPE) closeList(false);
      const int moved = step(highlight_, key);
      if (moved != highlight_ && moved >= 0) {
        highlight_ = moved;
        ensureVisible(highlight_);
        InvalidateRect(list_, nullptr, 1);
      }
      return;
    }
    // With the list up, navigation chooses at once and notifies the parent.
    const int moved = step(selected_, key);
    if (moved >= 0) choose(moved);
  }

  // Where a navigation key leads from `from`; -1 for other keys.
  int step(int from, UINT key) const {
    if (count() == 0) return -1;
    // While closed, a page is how many shared-height items fit in the drop room; for example, (150
    // - 22) / 16 = 8.
    const int page = list_ ? visibleRows() : std::max(1, (dropHeight_ - fieldHeight_) / std::max(1, itemHeight_));
    switch (key) {
      case VK_DOWN:
      case VK_RIGHT: return std::min(count() - 1, from + 1);
      case VK_UP:
      case VK_LEFT: return std::max(0, from - 1);
      case VK_HOME: return 0;
      case VK_END: return count() - 1;
      // With no choice (-1), paging starts from 0: Page Down with a page of 8 gives 8.
      case VK_NEXT: return std::min(count() - 1, std::max(0, from) + page);
      case VK_PRIOR: return std::max(0, from - page);
      default: return -1;
    }
  }

  void jumpTo(char16_t typed) {
    // Control characters below space, such as those sent for Enter, Esc and Backspace, are
    // ignored.
    if (typed < 0x20 || count() == 0) return;
    const int from = list_ ? highlight_ : selected_;
    for (int offset = 1; offset <= count(); ++offset) {
      // The search starts after the current item, wraps around and checks the current item last.
      // For example, with 4 items from 2 it checks 3, 0, 1, 2; with no current item it starts at
      // 0.
      const int i = (std::max(from, -1) + offset) % count();
      const std::u16string& text = items_[static_cast<std::size_t>(i)].text;
      // Only the first character is compared, with both sides lowered by base::asciiLower.
      if (!text.empty() && base::asciiLower(text.front()) == base::asciiLower(typed)) {
        if (list_) {
          highlight_ = i;
          ensureVisible(i);
          InvalidateRect(list_, nullptr, 1);
        } else {
          choose(i);
        }
        return;
      }
    }
  }

  // ---- painting ----

  void showSelection() {
    if (!IsWindow(self_)) return;
    // The window text mirrors the choice and is empty when there is none.
    SetWindowTextW(self_, selected_ >= 0 ? items_[static_cast<std::size_t>(selected_)].text : u"");
    InvalidateRect(self_, nullptr, 1);
  }

  // One item through the owner, or as highlighted text.
  void drawItem(HDC dc, int index, RECT rect, UINT state) {
    // Owner-drawn boxes leave all drawing to the parent, background included.
    if (ownerDrawn()) {
      DRAWITEMSTRUCT item;
      item.CtlType = ODT_COMBOBOX;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(self_));
      item.itemID = static_cast<UINT>(index);
      item.itemState = state;
      item.hwndItem = self_;
      item.hDC = dc;
      item.rcItem = rect;
      item.itemData = index >= 0 ? static_cast<std::uintptr_t>(items_[static_cast<std::size_t>(index)].data) : 0;
      forwardToParent(self_, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      return;
    }
    const bool lit = (state & ODS_SELECTED) != 0;
    fill(dc, rect, GetSysColor(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // With no item (index -1), only the background is filled.
    if (index < 0) return;
    RECT text = rect;
    text.left += 2;
    drawText(dc, font(), items_[static_cast<std::size_t>(index)].text, text,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS,
             GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }

  void paintField(HWND window) {
    const PaintScope paint(window);
    const HDC dc = paint.dc();
    if (!dc) return;
    const RECT& client = paint.client();
    fill(dc, client, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOW : COLOR_BTNFACE));
    sunkenEdge(dc, client);
    // The arrow button sits 2 pixels inside the right, top and bottom edges.
    RECT button{client.right - 2 - kArrowWidth, client.top + 2, client.right - 2, client.bottom - 2};
    fill(dc, button, GetSysColor(COLOR_BTNFACE));
    // The button looks pressed while the list is down.
    list_ ? sunkenEdge(dc, button) : raisedEdge(dc, button);
    drawArrow(dc, button);
    RECT item{client.left + 3, client.top + 3, button.left - 1, client.bottom - 3};
    UINT state = ODS_COMBOBOXEDIT;
    // The field item is highlighted only while it has focus and the list is up.
    if (GetFocus() == window && !list_) state |= ODS_SELECTED | ODS_FOCUS;
    if (!IsWindowEnabled(window)) state |= ODS_DISABLED;
    drawItem(dc, selected_, item, state);
  }

  static void drawArrow(HDC dc, const RECT& button) {
    // The arrow is four rows of 7, 5, 3 and 1 pixels, centred on the button and pointing down.
    const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    for (int row = 0; row < 4; ++row) {
      fill(dc, RECT{cx - 3 + row, cy - 2 + row, cx + 4 - row, cy - 1 + row}, GetSysColor(COLOR_BTNTEXT));
    }
  }

  void paintList(HWND window) {
    const PaintScope paint(window);
    const HDC dc = paint.dc();
    if (!dc) return;
    fill(dc, paint.client(), GetSysColor(COLOR_WINDOW));
    frame(dc, paint.client(), GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT));
    const RECT items = listClient();
    int y = items.top;
    // The last row that starts above the bottom is clipped to it.
    for (int i = top_; i < count() && y < items.bottom; ++i) {
      const RECT rect{items.left, y, items.right, std::min(y + heightOf(i), static_cast<int>(items.bottom))};
      drawItem(dc, i, rect, i == highlight_ ? ODS_SELECTED | ODS_FOCUS : 0);
      y += heightOf(i);
    }
    if (scrolls()) paintScrollBar(dc, RECT{items.right, items.top, items.right + kScrollWidth, items.bottom});
  }

  void paintScrollBar(HDC dc, const RECT& bar) {
    fill(dc, bar, GetSysColor(COLOR_3DLIGHT));
    const int track = bar.bottom - bar.top;
    const int rows = visibleRows();
    // The thumb is proportional to visible rows over count, at least 8 pixels high. For example, a
    // 100-pixel track with 5 of 20 rows gives a 25-pixel thumb, and top_ 5 puts it 75 * 5 / 15 =
    // 25 pixels down.
    const int thumb = std::max(8, track * rows / std::max(1, count()));
    const int at = bar.top + (track - thumb) * top_ / std::max(1, count() - rows);
    RECT knob{bar.left, at, bar.right, std::min(at + thumb, static_cast<int>(bar.bottom))};
    fill(dc, knob, GetSysColor(COLOR_BTNFACE));
    raisedEdge(dc, knob);
  }

  static HWND GetAncestorRoot(HWND window) {
    HWND root = window;
    while (const HWND parent = GetParent(root)) root = parent;
    return root;
  }

  HWND self_ = 0;
  // list_ is non-zero exactly while the list is down.
  HWND list_ = 0;
  std::vector<Item> items_;
  // selected_ is -1 when there is no choice; highlight_ is the list's lit row; top_ is the first
  // row shown.
  int selected_ = -1;
  int highlight_ = -1;
  int top_ = 0;
  int itemHeight_ = 16;
  int fieldHeight_ = 22;
  // Set from the creation height; 0 until WM_CREATE.
  int dropHeight_ = 0;
};

}  // namespace

// make_shared is required, because dropList's weak_from_this needs a shared owner.
std::shared_ptr<Control> makeComboBox() { return std::make_shared<ComboBox>(); }

}  // namespace win::controls
