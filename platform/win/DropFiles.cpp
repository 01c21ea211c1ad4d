/*
 * Keeps every allocated drop list in a process-wide map keyed by its handle, which is the list's
 * own address. This lets DragFinish tell live handles from others and free each one once. A mutex
 * guards the map, while DragQueryFileW reads through the handle directly.
 */
#include "platform/win/DropFiles.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace win {
namespace {

struct Handles {
  std::mutex mutex;
  std::map<HDROP, std::unique_ptr<DropFiles>> live;
};

Handles& handles() {
  static Handles h;
  return h;
}

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size) {
  if (!drop) return 0;
  // The count query comes before the range check, since kDragQueryCount is far above any real
  // index.
  if (index == kDragQueryCount) return static_cast<UINT>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  const auto& name = drop->paths[index];
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  // size - 1 leaves room for the terminator: an 8-unit name with size 5 copies 4 units and returns
  // 4.
  const auto copied = std::min<std::size_t>(name.size(), size - 1);
  std::copy_n(name.begin(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<UINT>(copied);
}

HDROP allocDropFiles(DropFiles files) {
  auto block = std::make_unique<DropFiles>(std::move(files));
  // The address stays valid after the unique_ptr moves into the map, because moving it does not
  // move the list.
  const HDROP handle = block.get();
  auto& h = handles();
  const std::lock_guard lock(h.mutex);
  h.live.emplace(handle, std::move(block));
  return handle;
}

void DragFinish(HDROP drop) {
  // Declared before the lock_guard, it is destroyed after the lock is released, since locals are
  // destroyed in reverse order.
  std::unique_ptr<DropFiles> released;  // freed outside the lock
  auto& h = handles();
  const std::lock_guard lock(h.mutex);
  const auto found = h.live.find(drop);
  if (found == h.live.end()) return;
  released = std::move(found->second);
  h.live.erase(found);
}

std::size_t liveDropHandles() {
  auto& h = handles();
  const std::lock_guard lock(h.mutex);
  return h.live.size();
}

}  // namespace win
