#pragma once
// A list of dropped or copied file names: what the clipboard's CF_HDROP
// block and the WM_DROPFILES message carry.  `DragQueryFileW` keeps its
// Windows contract because callers size their buffers by it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace win {

struct DropFiles {
  std::vector<std::u16string> paths;
};

// A view of a drop list; it does not own the list.
using HDROP = const DropFiles*;

inline constexpr UINT kDragQueryCount = 0xFFFFFFFFu;
inline constexpr UINT WM_DROPFILES = 0x233;

// index kDragQueryCount: the number of names.  buffer null: the length of
// name `index` in units, without its terminator.  Otherwise copies at most
// size-1 units of the name, terminates it, and gives the units copied (so a
// name longer than the buffer is cut, as on Windows).  Bad index or a null
// drop list: 0.
UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size);

// A drop list in memory of its own, as the shell hands one to a window with
// WM_DROPFILES or inside a data object.  Whoever receives it frees it once,
// with DragFinish; freeing a handle that is not live does nothing.
HDROP allocDropFiles(DropFiles files);
void DragFinish(HDROP drop);
// Handles made and not yet freed, for tests that check a handle is freed
// exactly once.
std::size_t liveDropHandles();

}  // namespace win
