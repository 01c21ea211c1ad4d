// The toolbar control: a row of image buttons and separators, left to
// right.  A button is as wide as its image plus 7 pixels unless given a
// width of its own (a control laid over it); a separator is 8 pixels, an
// etched line down its middle.  A press on an enabled button shows it
// sunken and takes the mouse; the release over the same button tells the
// parent (WM_COMMAND with the button's id and BN_CLICKED).  A checked
// button stays sunken; a disabled one shows its image embossed in grey.
// Images come from strips of 16 by 15 (or TB_SETBITMAPSIZE) images side
// by side; magenta pixels are transparent.
//
// What the toolbar's own children tell it (a combo box laid over a button)
// goes on to the toolbar's parent.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/Input.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "platform/gui/internal/ControlParts.h"

namespace win::controls {
namespace {

constexpr int kSeparatorWidth = 8;
// Padding is added to the image size of every button; with the default 16 by 15 images, a button
// is 23 by 22.
constexpr int kButtonPadWidth = 7;
constexpr int kButtonPadHeight = 7;
constexpr std::uint32_t kTransparent = 0xFF00FF;  // magenta, as 0x00RRGGBB

// An added button or separator. info is kept as given, state bits included. width is set through
// TB_SETBUTTONINFOW and, when positive, overrides the image-based width.
struct Button {
  TBBUTTON info;
  int width = 0;  // 0: the default
};

class Toolbar final : public Control {
 public:
  // self_ is refreshed on every message, so the helpers invalidate, capture and notify the window
  // being handled. Toolbar messages are tried first; anything else that is not paint or mouse
  // input is either passed on to the parent as a child notification or handled by fallback.
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    self_ = window;
    if (const auto answer = buttonMessage(message, wParam, lParam)) return *answer;
    switch (message) {
      case WM_PAINT:
        paint(window);
        return 0;
      case WM_LBUTTONDOWN:
        press(pointOf(lParam));
        return 0;
      case WM_MOUSEMOVE:
        if (pressed_ >= 0) track(pointOf(lParam));
        return 0;
      case WM_LBUTTONUP:
        release(pointOf(lParam));
        return 0;
      default:
        if (isChildNotification(message)) return forwardToParent(window, message, wParam, lParam);
        return fallback(window, message, wParam, lParam);
    }
  }

 private:
  // Answers toolbar messages and returns nothing for all others. wParam is a command id, except
  // for TB_GETBUTTON and TB_GETITEMRECT, where it is an index.
  std::optional<LRESULT> buttonMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const int id = static_cast<int>(wParam);
    switch (message) {
      case TB_BUTTONSTRUCTSIZE: return 0;
      case TB_SETBITMAPSIZE:
        // Width is in the low word and height in the high word. The new size changes every
        // button's size at once, but only strips added afterwards are cut with it.
        imageSize_ = SIZE{LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam))};
        return 1;
      case TB_ADDBITMAP: return addImages(static_cast<int>(wParam), reinterpret_cast<const TBADDBITMAP*>(lParam));
      case TB_ADDBUTTONSW: {
        const auto* added = reinterpret_cast<const TBBUTTON*>(lParam);
        if (!added) return 0;
        // wParam counts the TBBUTTON records in the array. They are appended after the existing
        // items, and the whole toolbar repaints because positions come from the list.
        for (WPARAM i = 0; i < wParam; ++i) buttons_.push_back(Button{added[i], 0});
        InvalidateRect(self_, nullptr, 1);
        return 1;
      }
      case TB_BUTTONCOUNT: return static_cast<LRESULT>(buttons_.size());
      // Gives -1 for an unknown id or for an id used only by separators.
      case TB_COMMANDTOINDEX: return indexOf(id);
      case TB_GETBUTTON: {
        if (wParam >= buttons_.size() || !lParam) return 0;
        *reinterpret_cast<TBBUTTON*>(lParam) = buttons_[wParam].info;
        return 1;
      }
      case TB_GETITEMRECT:
      case TB_GETRECT: {
        // TB_GETRECT looks the item up by id and TB_GETITEMRECT by index. Both fail on a bad index
        // or a null output.
        const int index = message == TB_GETRECT ? indexOf(id) : static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(buttons_.size()) || !lParam) return 0;
        *reinterpret_cast<RECT*>(lParam) = rectOf(index);
        return 1;
      }
      case TB_SETBUTTONINFOW: {
        const auto* info = reinterpret_cast<const TBBUTTONINFOW*>(lParam);
        const int index = indexOf(id);
        if (!info || index < 0) return 0;
        // Only TBIF_SIZE changes anything; the call still succeeds and repaints whatever else the
        // mask holds.
        if (info->dwMask & TBIF_SIZE) buttons_[static_cast<std::size_t>(index)].width = info->cx;
        InvalidateRect(self_, nullptr, 1);
        return 1;
      }
      // A nonzero low word of lParam sets the state bit, and zero clears it.
      case TB_ENABLEBUTTON: return setState(id, TBSTATE_ENABLED, LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
      case TB_CHECKBUTTON: return setState(id, TBSTATE_CHECKED, LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
      case TB_PRESSBUTTON: return setState(id, TBSTATE_PRESSED, LOWORD(static_cast<std::uintptr_t>(lParam)) != 0);
      case TB_ISBUTTONENABLED: return hasState(id, TBSTATE_ENABLED);
      case TB_ISBUTTONCHECKED: return hasState(id, TBSTATE_CHECKED);
      case TB_ISBUTTONPRESSED: return hasState(id, TBSTATE_PRESSED);
      case TB_GETBUTTONSIZE:
        return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(buttonWidth()), static_cast<WORD>(buttonHeight())));
      // Nothing to do here, because positions are recomputed from the list on every use.
      case TB_AUTOSIZE: return 0;
      case TB_GETMAXSIZE: {
        if (!lParam) return 0;
        const int last = static_cast<int>(buttons_.size()) - 1;
        *reinterpret_cast<SIZE*>(lParam) = SIZE{last >= 0 ? rectOf(last).right : 0, buttonHeight()};
        return 1;
      }
      default: return std::nullopt;
    }
  }

  int buttonWidth() const { return imageSize_.cx + kButtonPadWidth; }
  int buttonHeight() const { return imageSize_.cy + kButtonPadHeight; }

  // Separators are never found by id, and among duplicate ids the leftmost button wins.
  int indexOf(int id) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i].info.idCommand == id && !(buttons_[i].info.fsStyle & BTNS_SEP)) return static_cast<int>(i);
    }
    return -1;
  }

  int widthOf(const Button& button) const {
    // A separator may carry its width in iBitmap; zero or a negative value gives 8.
    if (button.info.fsStyle & BTNS_SEP) return button.info.iBitmap > 0 ? button.info.iBitmap : kSeparatorWidth;
    return button.width > 0 ? button.width : buttonWidth();
  }

  // Items are laid out from x 0 without gaps. Worked with default sizes: for button, separator,
  // button, the third item spans x 31 to 54 and y 0 to 22.
  RECT rectOf(int index) const {
    int x = 0;
    for (int i = 0; i < index; ++i) x += widthOf(buttons_[static_cast<std::size_t>(i)]);
    return RECT{x, 0, x + widthOf(buttons_[static_cast<std::size_t>(index)]), buttonHeight()};
  }

  // Separators and empty space give -1.
  int buttonAt(POINT point) const {
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
      const RECT rect = rectOf(i);
      if (PtInRect(&rect, point) && !(buttons_[static_cast<std::size_t>(i)].info.fsStyle & BTNS_SEP)) return i;
    }
    return -1;
  }

  // Returns 0 only for an unknown id. An unchanged state still returns 1 but skips the repaint,
  // which covers only this button's rectangle.
  LRESULT setState(int id, BYTE flag, bool on) {
    const int index = indexOf(id);
    if (index < 0) return 0;
    BYTE& state = buttons_[static_cast<std::size_t>(index)].info.fsState;
    const BYTE before = state;
    state = on ? (state | flag) : (state & ~flag);
    if (state != before) {
      const RECT rect = rectOf(index);
      InvalidateRect(self_, &rect, 1);
    }
    return 1;
  }

  LRESULT hasState(int id, BYTE flag) const {
    const int index = indexOf(id);
    return index >= 0 && (buttons_[static_cast<std::size_t>(index)].info.fsState & flag) ? 1 : 0;
  }

  // wParam is the image count, and lParam points to a TBADDBITMAP whose nID holds a bitmap handle.
  // A non-zero hInst, a count of zero or less, or a handle GetObjectA does not fully describe
  // gives -1. On success the result is the index of the first new image.
  LRESULT addImages(int count, const TBADDBITMAP* strip) {
    if (!strip || strip->hInst != 0 || count <= 0) return -1;
    const auto bitmap = reinterpret_cast<HBITMAP>(strip->nID);
    BITMAP info{};
    if (GetObjectA(asObject(bitmap), sizeof info, &info) != sizeof info) return -1;
    const LRESULT first = static_cast<LRESULT>(images_.size());
    const PixelBuffer pixels = bitmapPixels(bitmap);
    for (int image = 0; image < count; ++image) {
      // Each image starts fully transparent, so any part beyond the strip stays see-through.
      // Worked: cutting a 40-wide strip at 16 fills only columns 32 to 39 of the third image.
      std::vector<std::uint32_t> one(static_cast<std::size_t>(imageSize_.cx) * imageSize_.cy, kTransparent);
      for (int y = 0; y < imageSize_.cy && y < info.bmHeight; ++y) {
        for (int x = 0; x < imageSize_.cx; ++x) {
          const int sx = image * imageSize_.cx + x;
          if (sx < info.bmWidth) {
            // The strip is read as rows of bmWidth pixels, offset by the image index times the
            // image width.
            one[static_cast<std::size_t>(y) * imageSize_.cx + x] = pixels[static_cast<std::size_t>(y) * info.bmWidth + sx];
          }
        }
      }
      images_.push_back(std::move(one));
    }
    return first;
  }

  // ---- the mouse ----

  void press(POINT point) {
    // Only an enabled button starts a press. Capture keeps the moves and the release coming here
    // after the mouse leaves the toolbar.
    const int at = buttonAt(point);
    if (at < 0 || !(buttons_[static_cast<std::size_t>(at)].info.fsState & TBSTATE_ENABLED)) return;
    pressed_ = at;
    shownDown_ = true;
    SetCapture(self_);
    const RECT rect = rectOf(at);
    InvalidateRect(self_, &rect, 1);
  }

  void track(POINT point) {
    // The sunken look follows whether the pointer is over the pressed button, and the button
    // repaints only when that changes.
    const bool over = buttonAt(point) == pressed_;
    if (over == shownDown_) return;
    shownDown_ = over;
    const RECT rect = rectOf(pressed_);
    InvalidateRect(self_, &rect, 1);
  }

  void release(POINT point) {
    if (pressed_ < 0) return;
    // The press is cleared before the parent is told, and a release with no press does nothing.
    const int index = std::exchange(pressed_, -1);
    shownDown_ = false;
    ReleaseCapture();
    const RECT rect = rectOf(index);
    InvalidateRect(self_, &rect, 1);
    // A release off the button, or over another one, sends no command.
    if (buttonAt(point) != index) return;
    const int id = buttons_[static_cast<std::size_t>(index)].info.idCommand;
    forwardToParent(self_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(self_));
  }

  // ---- painting ----

  void paint(HWND window) {
    // The whole client area is filled with the button face colour first, then every item is drawn
    // in list order.
    const PaintScope paint(window);
    if (!paint.dc()) return;
    fill(paint.dc(), paint.client(), GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) paintButton(paint.dc(), i);
  }

  void paintButton(HDC dc, int index) {
    const Button& button = buttons_[static_cast<std::size_t>(index)];
    const RECT rect = rectOf(index);
    if (button.info.fsStyle & BTNS_SEP) {
      // The etched line runs one pixel left of the item's middle and stops 2 pixels short of the
      // top and bottom.
      const int middle = (rect.left + rect.right) / 2 - 1;
      etchedLine(dc, middle, rect.top + 2, middle, rect.bottom - 2);
      return;
    }
    const BYTE state = button.info.fsState;
    const bool enabled = (state & TBSTATE_ENABLED) != 0;
    const bool checked = (state & TBSTATE_CHECKED) != 0;
    // A button is drawn down when it is checked, when its pressed bit is set, or while the mouse
    // holds it with the pointer over it.
    const bool down = checked || (state & TBSTATE_PRESSED) || (index == pressed_ && shownDown_);
    if (checked) {
      RECT inner = rect;
      InflateRect(&inner, -1, -1);
      fill(dc, inner, GetSysColor(COLOR_3DLIGHT));
    }
    if (down) frame(dc, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    const int image = button.info.iBitmap;
    // An image index outside the added images leaves the button framed but without an image.
    if (image < 0 || image >= static_cast<int>(images_.size())) return;
    // The image is centred and shifts one pixel right and down when the button is down. Worked: a
    // 16 by 15 image in a 23 by 22 button sits at 3, 3, or at 4, 4 when down.
    const int x = rect.left + (rect.right - rect.left - imageSize_.cx) / 2 + (down ? 1 : 0);
    const int y = rect.top + (rect.bottom - rect.top - imageSize_.cy) / 2 + (down ? 1 : 0);
    enabled ? drawImage(dc, images_[static_cast<std::size_t>(image)], x, y)
            : drawEmbossed(dc, images_[static_cast<std::size_t>(image)], x, y);
  }

  void drawImage(HDC dc, const std::vector<std::uint32_t>& image, int left, int top) const {
    for (int y = 0; y < imageSize_.cy; ++y) {
      for (int x = 0; x < imageSize_.cx; ++x) {
        const std::uint32_t pixel = image[static_cast<std::size_t>(y) * imageSize_.cx + x];
        // Stored pixels are 0x00RRGGBB; magenta ones are skipped, so the face colour shows
        // through.
        if (pixel != kTransparent) SetPixel(dc, left + x, top + y, RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
      }
    }
  }

  // A disabled button: its dark pixels in shadow grey over a white
  // offset copy, the rest of the image gone.
  void drawEmbossed(HDC dc, const std::vector<std::uint32_t>& image, int left, int top) const {
    auto dark = [](std::uint32_t p) {
      // A pixel is dark when 3R + 6G + B is below 1920, meaning its weighted mean is below 192.
      // Worked: grey 128 sums to 1280 and is drawn, while grey 200 sums to 2000 and vanishes.
      return p != kTransparent && ((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF) < 192 * 10;
    };
    // The highlight copy is drawn first, one pixel right and down, and the shadow copy goes on top
    // at the image's own place.
    for (const auto& [dx, colour] : {std::pair{1, GetSysColor(COLOR_BTNHIGHLIGHT)}, std::pair{0, GetSysColor(COLOR_BTNSHADOW)}}) {
      for (int y = 0; y < imageSize_.cy; ++y) {
        for (int x = 0; x < imageSize_.cx; ++x) {
          if (dark(image[static_cast<std::size_t>(y) * imageSize_.cx + x])) SetPixel(dc, left + x + dx, top + y + dx, colour);
        }
      }
    }
  }

  HWND self_ = 0;
  SIZE imageSize_{16, 15};
  std::vector<Button> buttons_;
  // Each image is row-major, with imageSize_.cx pixels per row as that size was when it was cut.
  std::vector<std::vector<std::uint32_t>> images_;
  // pressed_ is the index of the button held by the mouse, or -1; shownDown_ says whether that
  // button is drawn sunken right now.
  int pressed_ = -1;
  bool shownDown_ = false;
};

}  // namespace

// Each call makes a new, empty toolbar with 16 by 15 images.
std::shared_ptr<Control> makeToolbar() { return std::make_shared<Toolbar>(); }

}  // namespace win::controls
