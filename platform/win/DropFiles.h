#pragma once
// A list of dropped or copied file names: what the clipboard's CF_HDROP
// block and the WM_DROPFILES message carry.  `DragQueryFileW` keeps its
// Windows contract because callers size their buffers by it.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace win {

struct DropFiles {
  std::vector<std::u16string> paths;
};

// A view of a drop list; it does not own the list.
using HDROP = const DropFiles*;

inline constexpr UINT kDragQueryCount = 0xFFFFFFFFu;

// index kDragQueryCount: the number of names.  buffer null: the length of
// name `index` in units, without its terminator.  Otherwise copies at most
// size-1 units of the name, terminates it, and gives the units copied (so a
// name longer than the buffer is cut, as on Windows).  Bad index or a null
// drop list: 0.
UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size);

}  // namespace win
