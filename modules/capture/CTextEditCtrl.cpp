#include "modules/capture/CTextEditCtrl.h"

#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"

namespace snapdeck {

using namespace win;

CTextEditCtrl::~CTextEditCtrl() {
  if (background_ && oldBitmap_) SelectObject(background_.get(), oldBitmap_);
  if (hwnd()) destroy();
}

HWND CTextEditCtrl::Open(HWND overlay, const RECT& rect, HFONT font) {
  overlay_ = overlay;
  WindowTable::Spec spec;
  spec.parent = overlay;
  spec.className = kClassName;
  spec.style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN;
  RECT origin{};
  GetWindowRect(overlay, &origin);
  spec.screenRect = rect;
  OffsetRect(&spec.screenRect, origin.left, origin.top);
  // A superclass of the system edit control.
  spec.proc = systemControlProc(u"Edit");
  const HWND edit = CreateWindowW(std::move(spec));
  if (!edit || !subclass(edit)) return 0;
  // The picture under the box, taken before the box paints anything.
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const WindowDC source(overlay);
  background_.reset(CreateCompatibleDC(source.get()));
  picture_.reset(CreateCompatibleBitmap(source.get(), std::max(width, 1), std::max(height, 1)));
  oldBitmap_ = SelectObject(background_.get(), asObject(picture_.get()));
  BitBlt(background_.get(), 0, 0, width, height, source.get(), rect.left, rect.top, SRCCOPY);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return edit;
}

bool CTextEditCtrl::processMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  if (message == WM_ERASEBKGND) {
    RECT client{};
    GetClientRect(hwnd(), &client);
    BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, client.right, client.bottom, background_.get(), 0, 0, SRCCOPY);
    result = 1;
    return true;
  }
  // The overlay reflects the box's notifications back to it.
  if (message == OCM_COMMAND && HIWORD(wParam) == EN_UPDATE) {
    // No old glyphs may stay: the overlay repaints what lies under the box.
    RECT box{}, origin{};
    GetWindowRect(hwnd(), &box);
    GetWindowRect(overlay_, &origin);
    OffsetRect(&box, -origin.left, -origin.top);
    InvalidateRect(overlay_, &box, 0);
    result = 0;
    return true;
  }
  return false;
}

}  // namespace snapdeck
