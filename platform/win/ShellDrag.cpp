/*
 * Delivers a simulated file drag to a window: it first walks up the parent chain for a registered
 * OLE drop target and drives it through enter, over and drop or leave. Without one, only a real
 * drop is sent, as WM_DROPFILES carrying a freshly allocated list, to the nearest window accepting
 * dropped files.
 */
#include "platform/win/ShellDrag.h"

#include <memory>

#include "platform/win/DropFiles.h"
#include "platform/win/Ole.h"
#include "platform/win/WindowTable.h"

namespace win {
namespace {

constexpr DWORD kSourceEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

bool failed(HRESULT result) { return result < 0; }

// The window itself or its nearest ancestor that `has` something.
template <typename Test>
HWND nearest(HWND window, Test has) {
  for (HWND w = window; w; w = GetParent(w))
    if (has(w)) return w;
  return 0;
}

DWORD dragOverTarget(IDropTarget& target, const ShellDrag& drag) {
  FileDropDataObject data(drag.paths);
  DWORD effect = kSourceEffects;
  if (failed(target.DragEnter(&data, MK_LBUTTON, drag.point, &effect))) return DROPEFFECT_NONE;
  // The target narrows the effect in place, so each call starts again from every effect the source
  // allows.
  effect = kSourceEffects;
  if (failed(target.DragOver(MK_LBUTTON, drag.point, &effect))) effect = DROPEFFECT_NONE;
  if (!drag.drop || effect == DROPEFFECT_NONE) {
    target.DragLeave();
    return DROPEFFECT_NONE;
  }
  effect = kSourceEffects;
  if (failed(target.Drop(&data, 0, drag.point, &effect))) return DROPEFFECT_NONE;
  return effect;
}

}  // namespace

DWORD dragFilesOver(HWND window, const ShellDrag& drag) {
  const HWND registered = nearest(window, [](HWND w) { return Ole::dropTarget(w) != nullptr; });
  if (registered) {
    // Held for the whole drag: the target may revoke itself meanwhile.
    const std::shared_ptr<IDropTarget> target = Ole::dropTarget(registered);
    return dragOverTarget(*target, drag);
  }
  if (!drag.drop) return DROPEFFECT_NONE;
  const HWND accepting = nearest(window, [](HWND w) { return WindowTable::acceptsDroppedFiles(w); });
  if (!accepting) return DROPEFFECT_NONE;
  const HDROP list = allocDropFiles(DropFiles{drag.paths});
  SendMessageW(accepting, WM_DROPFILES, reinterpret_cast<WPARAM>(list), 0);
  // Reported as copy whatever the receiver does with the list.
  return DROPEFFECT_COPY;
}

}  // namespace win
