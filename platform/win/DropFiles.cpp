#include "platform/win/DropFiles.h"

#include <algorithm>

namespace win {

UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size) {
  if (!drop) return 0;
  if (index == kDragQueryCount) return static_cast<UINT>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  const auto& name = drop->paths[index];
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  const auto copied = std::min<std::size_t>(name.size(), size - 1);
  std::copy_n(name.begin(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<UINT>(copied);
}

}  // namespace win
