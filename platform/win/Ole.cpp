/*
 * Keeps OLE's process-wide initialisation count and its window-to-drop-target map in one State
 * behind a single mutex. RegisterDragDrop needs the count above zero, and Ole's static members
 * read or clear the same State.
 */
#include "platform/win/Ole.h"

#include <map>
#include <mutex>

#include "platform/win/WindowTable.h"

namespace win {
namespace {

struct State {
  std::mutex mutex;
  int count = 0;
  std::map<HWND, std::shared_ptr<IDropTarget>> targets;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

HRESULT OleInitialize(void* /*reserved*/) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  // The post-increment compares the old count: the first call sees 0 and gets S_OK, every later
  // one S_FALSE, while the count keeps rising.
  return s.count++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  // An unmatched uninitialise leaves the count at 0 rather than going negative.
  if (s.count > 0) --s.count;
}

HRESULT RegisterDragDrop(HWND window, std::shared_ptr<IDropTarget> target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  if (s.count == 0) return E_OUTOFMEMORY;
  // emplace never replaces an existing entry, so a second registration of the same window keeps
  // the first target.
  return s.targets.emplace(window, std::move(target)).second ? S_OK : DRAGDROP_E_ALREADYREGISTERED;
}

HRESULT RevokeDragDrop(HWND window) {
  std::shared_ptr<IDropTarget> released;  // let go of it outside the lock
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const auto found = s.targets.find(window);
  if (found == s.targets.end()) return DRAGDROP_E_NOTREGISTERED;
  released = std::move(found->second);
  s.targets.erase(found);
  return S_OK;
}

int Ole::initCount() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.count;
}

std::shared_ptr<IDropTarget> Ole::dropTarget(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const auto found = s.targets.find(window);
  return found == s.targets.end() ? nullptr : found->second;
}

void Ole::reset() {
  // Declared before the lock, so the old targets are destroyed only after the mutex is released.
  std::map<HWND, std::shared_ptr<IDropTarget>> released;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.count = 0;
  released.swap(s.targets);
}

}  // namespace win
