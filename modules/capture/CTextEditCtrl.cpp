#include "modules/capture/CTextEditCtrl.h"

#include "platform/gui/Window.h"

namespace snapdeck {

using namespace win;

HWND CTextEditCtrl::Open(HWND overlay, const RECT& rect, HFONT font) {
  WindowTable::Spec spec;
  spec.parent = overlay;
  spec.className = u"WTL_TextEdit";
  spec.style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN;
  RECT origin{};
  GetWindowRect(overlay, &origin);
  spec.screenRect = rect;
  OffsetRect(&spec.screenRect, origin.left, origin.top);
  const HWND edit = CreateWindowW(std::move(spec));
  if (!edit) return 0;
  subclass(edit);
  previous_ = systemControlProc(u"Edit");
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return edit;
}

}  // namespace snapdeck
