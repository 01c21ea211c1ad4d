#pragma once
// The shell's side of dragging files from a file manager onto a window, as
// Windows delivers it: through the OLE drop target registered on the window
// (or its nearest ancestor that has one) or, failing that, as the old
// WM_DROPFILES message to the nearest window that accepts dropped files.
// Tests and the page host use it to drop files "by hand".

#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace win {

struct ShellDrag {
  std::vector<std::u16string> paths;
  POINT point;        // where the drag passes over the window, in screen coordinates
  bool drop = true;   // false: the drag moves away again without dropping
};

// Passes the drag over `window`.  A registered drop target is called as OLE
// calls it: DragEnter (a failed enter leaves the target out of this drag),
// DragOver at the point, then Drop, or DragLeave when the drag moves away or
// the target chose no effect.  Without a target a drop goes as WM_DROPFILES
// (wParam the drop list, whose receiver frees it with DragFinish).  Gives
// the effect the drag ended with: DROPEFFECT_NONE when nobody took it.
DWORD dragFilesOver(HWND window, const ShellDrag& drag);

}  // namespace win
