// The system's control classes by name, and the two simplest: buttons
// (push buttons and group boxes) and static controls (text and frames).

#include <algorithm>
#include <memory>
#include <string>

#include "platform/base/AsciiText.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Input.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "platform/gui/internal/ControlParts.h"

namespace win {
namespace controls {
namespace {

// The style is read afresh on each call, so style changes made after creation take effect at once.
LONG styleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

// The brush and colours a parent chooses for a control's background
// (WM_CTLCOLORSTATIC); the button face when it chooses none.
struct Colours {
  HBRUSH background = nullptr;
};

// A parent that answers zero or does not exist gets the button-face brush instead.
Colours askParent(HWND window, HDC dc) {
  Colours colours;
  const HWND parent = GetParent(window);
  const LRESULT brush =
      parent ? SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(window)) : 0;
  colours.background = brush ? reinterpret_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_BTNFACE);
  return colours;
}

class Button final : public Control {
 public:
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // The low four bits of the style pick the button type; a group box only paints and ignores
    // clicks and keys.
    const bool groupBox = (styleOf(window) & 0xF) == BS_GROUPBOX;
    switch (message) {
      case WM_GETDLGCODE: {
        if (groupBox) return DLGC_STATIC;
        const bool isDefault = (styleOf(window) & 0xF) == BS_DEFPUSHBUTTON;
        // Dialog keyboard handling uses this answer to tell the default push button (the one Enter
        // presses) from the others.
        return DLGC_BUTTON | (isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      }
      case WM_PAINT:
        paint(window, groupBox);
        return 0;
      case WM_LBUTTONDOWN:
        if (groupBox) return 0;
        // Capturing the mouse keeps move and release messages coming to this button after the
        // pointer leaves it.
        tracking_ = true;
        SetFocus(window);
        SetCapture(window);
        show(window, true);
        return 0;
      case WM_MOUSEMOVE:
        // While tracking, the button looks pressed only while the pointer is over it, so dragging
        // off and back toggles its look.
        if (tracking_) show(window, inside(window, lParam));
        return 0;
      case WM_LBUTTONUP: {
        if (groupBox) return 0;
        // A release after a press counts only inside the client area; a release with no tracked
        // press, for example when capture came from elsewhere, always counts.
        const bool click = !tracking_ || inside(window, lParam);
        if (tracking_) ReleaseCapture();
        tracking_ = false;
        show(window, false);
        if (click) notifyParent(window, BN_CLICKED);
        return 0;
      }
      case WM_CHAR:
        // Space clicks the button at once, without a pressed look.
        if (wParam == u' ' && !groupBox) notifyParent(window, BN_CLICKED);
        return 0;
      case BM_SETSTATE:
        show(window, wParam != 0);
        return 0;
      case BM_GETSTATE:
        // Reports only the pressed bit, not checked or focus states.
        return pushed_ ? BST_PUSHED : 0;
      default:
        return fallback(window, message, wParam, lParam);
    }
  }

 private:
  static bool inside(HWND window, LPARAM lParam) {
    RECT client{};
    GetClientRect(window, &client);
    return PtInRect(&client, pointOf(lParam));
  }

  void show(HWND window, bool pushed) {
    // Repaints only when the look changes, so repeated mouse moves inside the button do not redraw
    // it.
    if (pushed == pushed_) return;
    pushed_ = pushed;
    InvalidateRect(window, nullptr, 1);
  }

  void paint(HWND window, bool groupBox) {
    const PaintScope paint(window);
    const HDC dc = paint.dc();
    if (!dc) return;
    RECT client = paint.client();
    const std::u16string text = GetWindowTextW(window);
    const COLORREF ink = GetSysColor(IsWindowEnabled(window) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    if (groupBox) {
      paintGroupBox(window, dc, client, text, ink);
      return;
    }
    fill(dc, client, GetSysColor(COLOR_BTNFACE));
    RECT edge = client;
    // A default push button gets a one-pixel black ring, and its 3D edge is drawn one pixel inside
    // that.
    if ((styleOf(window) & 0xF) == BS_DEFPUSHBUTTON) {
      frame(dc, edge, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT));
      InflateRect(&edge, -1, -1);
    }
    pushed_ ? sunkenEdge(dc, edge) : raisedEdge(dc, edge);
    // A pressed button's caption moves one pixel right and down to match the sunken edge.
    if (pushed_) OffsetRect(&client, 1, 1);
    drawText(dc, font(), text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, ink);
  }

  void paintGroupBox(HWND window, HDC dc, RECT client, const std::u16string& text, COLORREF ink) {
    FillRect(dc, &client, askParent(window, dc).background);
    const int line = lineHeight(font());
    // The box starts half a line down, so the caption sits across its top line.
    RECT box{client.left, client.top + line / 2, client.right, client.bottom};
    frame(dc, box, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    InflateRect(&box, -1, -1);
    frame(dc, box, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    if (text.empty()) return;
    const SIZE extent = textExtent(font(), text);
    const bool centred = (styleOf(window) & 0x300) == 0x300;
    // When both bits of 0x300 are set the caption is centred, otherwise it is 8 pixels in; for a
    // 200-pixel client and a 60-pixel caption, centred left is (0 + 200 - 60) / 2 - 2 = 68, giving
    // a caption from 68 to 132.
    const int left = centred ? (client.left + client.right - extent.cx) / 2 - 2 : client.left + 8;
    const RECT caption{left, client.top, left + extent.cx + 4, client.top + line};
    // Filling the caption with the parent's background cuts the frame line behind the text, with 2
    // pixels of margin each side.
    FillRect(dc, &caption, askParent(window, dc).background);
    drawText(dc, font(), text, caption, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX, ink);
  }

  bool tracking_ = false;
  bool pushed_ = false;
};

class Static final : public Control {
 public:
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_STATIC;
      case WM_PAINT:
        paint(window);
        return 0;
      default:
        return fallback(window, message, wParam, lParam);
    }
  }

 private:
  void paint(HWND window) {
    const PaintScope paint(window);
    const HDC dc = paint.dc();
    if (!dc) return;
    const RECT& client = paint.client();
    const LONG style = styleOf(window);
    // The low five bits of the style give the static control's kind.
    const LONG kind = style & 0x1F;
    if (kind == SS_BLACKFRAME) {
      // A black frame draws only its outline; its text and background are not painted.
      frame(dc, client, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT));
    } else {
      FillRect(dc, &client, askParent(window, dc).background);
      UINT format = DT_NOPREFIX | (kind == SS_CENTER ? DT_CENTER : DT_LEFT);
      // With SS_CENTERIMAGE the text is one line centred vertically; otherwise it wraps at word
      // breaks from the top.
      format |= (style & SS_CENTERIMAGE) ? DT_VCENTER | DT_SINGLELINE : DT_WORDBREAK;
      drawText(dc, font(), GetWindowTextW(window), client, format, GetSysColor(COLOR_WINDOWTEXT));
    }
    if (style & SS_SUNKEN) frame(dc, client, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    // Both border styles can apply together, drawing one on top of the other along the client
    // edge.
    if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) sunkenEdge(dc, client);
  }
};

}  // namespace

std::shared_ptr<Control> makeButton() { return std::make_shared<Button>(); }
std::shared_ptr<Control> makeStatic() { return std::make_shared<Static>(); }

}  // namespace controls

WindowProc systemControlProc(std::u16string_view className) {
  // Class names are compared without their letter case.
  if (base::equalsNoCase(className, u"Button")) return controls::procedureOf(controls::makeButton());
  if (base::equalsNoCase(className, u"Static")) return controls::procedureOf(controls::makeStatic());
  if (base::equalsNoCase(className, u"Edit")) return controls::procedureOf(controls::makeEdit());
  if (base::equalsNoCase(className, u"ComboBox")) return controls::procedureOf(controls::makeComboBox());
  if (base::equalsNoCase(className, kToolbarClass)) return controls::procedureOf(controls::makeToolbar());
  if (base::equalsNoCase(className, kRebarClass)) return controls::procedureOf(controls::makeRebar());
  // Unknown class names get an empty procedure; every match builds a new control object, so each
  // window keeps its own state.
  return {};
}

}  // namespace win
