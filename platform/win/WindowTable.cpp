/*
 * Keeps the window table in one process-wide store guarded by a single mutex. Each exported
 * function locks it, looks the handle up, and reads or changes that record; an unknown handle
 * gives 0 or an empty result. The desktop record is made with the store and again after each
 * reset, so lookups that fall back to the desktop always find it. Window procedures and
 * enumeration callbacks run only after the lock is released. They call back into these same
 * functions, and the mutex is not recursive.
 */
#include "platform/win/WindowTable.h"

#include "platform/win/WindowStore.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace win {
namespace detail {

WindowStore::WindowStore() { addDesktop(); }

// The desktop takes the store's current screen rectangle, so after setDesktopRect a reset rebuilds
// it at the new size.
void WindowStore::addDesktop() {
  WindowRecord desktop;
  desktop.spec.className = u"#32769";
  desktop.spec.processId = static_cast<DWORD>(::getpid());
  desktop.spec.screenRect = screen;
  desktop.spec.style = 0x10000000;  // WS_VISIBLE
  windows.emplace(kDesktop, std::move(desktop));
}

WindowRecord* WindowStore::find(HWND handle) {
  const auto found = windows.find(handle);
  return found == windows.end() ? nullptr : &found->second;
}

// The walk is pre-order: each child is listed before its own children. For A with children B
// (which has child D) and C, the output is B, D, C. An unknown parent adds nothing.
void WindowStore::collect(HWND parent, std::vector<HWND>* out) {
  const WindowRecord* window = find(parent);
  if (!window) return;
  for (const HWND child : window->children) {
    out->push_back(child);
    collect(child, out);
  }
}

// Climbs parent links until a record has parent 0, which every top-level window has, because the
// desktop lists them without being their parent. An unknown handle comes back unchanged.
HWND WindowStore::root(HWND window) {
  for (const WindowRecord* found = find(window); found && found->spec.parent;
       found = find(window)) {
    window = found->spec.parent;
  }
  return window;
}

// The invalidation is recorded even when the clipped area turns out empty. The client area is the
// screen rectangle moved to 0,0: a window at {100,50,400,250} has area {0,0,300,200}, and a rect
// {250,150,500,300} clips to {250,150,300,200}. A second invalidation widens the update to the
// bounding box of both. Once the erase flag is set, nothing here clears it.
void invalidate(WindowRecord& window, const RECT* rect, bool erase) {
  WindowTable::Invalidation record;
  if (rect) record.rect = *rect;
  record.erase = erase;
  window.invalidations.push_back(record);
  const RECT& screen = window.spec.screenRect;
  RECT area{0, 0, screen.right - screen.left, screen.bottom - screen.top};
  if (rect) {
    area = RECT{std::max(area.left, rect->left), std::max(area.top, rect->top),
                std::min(area.right, rect->right), std::min(area.bottom, rect->bottom)};
  }
  if (area.right <= area.left || area.bottom <= area.top) return;
  if (window.update) {
    RECT& u = *window.update;
    u = RECT{std::min(u.left, area.left), std::min(u.top, area.top), std::max(u.right, area.right),
             std::max(u.bottom, area.bottom)};
  } else {
    window.update = area;
  }
  window.updateErase = window.updateErase || erase;
}

// The function-local static is built once on first use, even under concurrent first calls, and its
// constructor adds the desktop.
WindowStore& windowStore() {
  static WindowStore s;
  return s;
}

}  // namespace detail

namespace {

using detail::kDesktop;
using Window = detail::WindowRecord;
using State = detail::WindowStore;

State& state() { return detail::windowStore(); }

// Maps the two supported indices to their fields. Any other index gives null, which the callers
// turn into 0.
LONG* longSlot(Window& window, int index) {
  if (index == GWL_STYLE) return &window.spec.style;
  if (index == GWL_EXSTYLE) return &window.spec.exStyle;
  return nullptr;
}

}  // namespace

HWND GetParent(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  return found ? found->spec.parent : 0;
}

HWND GetDesktopWindow() { return kDesktop; }

BOOL IsWindow(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.find(window) ? 1 : 0;
}

LONG GetWindowLongW(HWND window, int index) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  Window* found = s.find(window);
  LONG* slot = found ? longSlot(*found, index) : nullptr;
  return slot ? *slot : 0;
}

// An unknown window or index changes nothing and gives 0, the same answer as a previous value of
// 0.
LONG SetWindowLongW(HWND window, int index, LONG value) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  Window* found = s.find(window);
  LONG* slot = found ? longSlot(*found, index) : nullptr;
  if (!slot) return 0;
  return std::exchange(*slot, value);
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  Window* found = s.find(window);
  if (!found) return 0;
  detail::invalidate(*found, rect, erase != 0);
  return 1;
}

BOOL UpdateWindow(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  Window* found = s.find(window);
  if (!found) return 0;
  ++found->updates;
  return 1;
}

// The descendants are listed under the lock first. Each one is then re-checked, since an earlier
// callback may have destroyed it. Parent 0 stands for the desktop, so every window is visited. The
// result is 1 even for an unknown parent.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data) {
  if (!callback) return 0;
  std::vector<HWND> order;
  {
    auto& s = state();
    const std::lock_guard lock(s.mutex);
    s.collect(parent ? parent : kDesktop, &order);
  }
  // The callback runs unlocked: it calls back into the table.
  for (const HWND child : order) {
    if (!IsWindow(child)) continue;
    if (!callback(child, data)) break;
  }
  return 1;
}

int GetClassNameW(HWND window, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  if (!found) return 0;
  const auto& name = found->spec.className;
  // One unit is kept for the terminator: a six-unit name with size 4 copies 3 units, and size 1
  // copies none and writes only the terminator.
  const auto copied = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
  std::copy_n(name.begin(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<int>(copied);
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  // An unknown window gives 0 and leaves *processId untouched.
  if (!found) return 0;
  if (processId) *processId = found->spec.processId;
  return found->spec.threadId;
}

// The kernel thread id from gettid, cut to 32 bits.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point) return 0;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  if (!found) return 0;
  // The client origin is the window's screen top-left: point (500,300) in a window at left 100,
  // top 50 becomes (400,250).
  point->x -= found->spec.screenRect.left;
  point->y -= found->spec.screenRect.top;
  return 1;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowProc proc;
  {
    auto& s = state();
    const std::lock_guard lock(s.mutex);
    Window* found = s.find(window);
    if (!found) return 0;
    // The message is recorded before the procedure runs, so the record keeps sending order even
    // when the procedure sends more. The procedure is copied out under the lock, so it runs
    // unlocked and the copy stays usable if the window is destroyed during the call.
    found->messages.push_back({message, wParam, lParam});
    proc = found->spec.proc;
  }
  return proc ? proc(window, message, wParam, lParam) : 0;
}

void DragAcceptFiles(HWND window, BOOL accept) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  if (Window* found = s.find(window)) found->acceptsFiles = accept != 0;
}

HWND WindowTable::create(Spec spec) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  // Top-level windows are listed under the desktop but have no parent.
  Window* parent = s.find(spec.parent ? spec.parent : kDesktop);
  if (!parent) return 0;
  if (!spec.threadId) spec.threadId = GetCurrentThreadId();
  if (!spec.processId) spec.processId = GetCurrentProcessId();
  // The counter advances by 2 and is never reset, not even by reset(), so each handle is issued
  // once.
  const HWND handle = s.next;
  s.next += 2;
  if (spec.parent) {
    parent->children.push_back(handle);
  } else {
    // A new top-level window goes on top of its band: topmost windows stay
    // above all others.
    auto& order = parent->children;
    // Topmost windows go to the very front. Others go before the first non-topmost window, which
    // is the front of the lower band: order [T1, T2, N1] with a new normal window becomes [T1, T2,
    // new, N1].
    auto at = order.begin();
    if (!(spec.exStyle & WS_EX_TOPMOST)) {
      at = std::find_if(order.begin(), order.end(), [&s](HWND other) {
        return !(s.find(other)->spec.exStyle & WS_EX_TOPMOST);
      });
    }
    order.insert(at, handle);
  }
  Window window;
  window.spec = std::move(spec);
  s.windows.emplace(handle, std::move(window));
  return handle;
}

void WindowTable::destroy(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  if (window == kDesktop || !s.find(window)) return;
  // The window and all its descendants leave the map. Only the window itself needs unlinking from
  // its parent, since the descendants' child lists go with their records. Foreground and
  // per-thread active entries naming any removed handle are cleared, so neither keeps a dead
  // handle.
  std::vector<HWND> doomed{window};
  s.collect(window, &doomed);
  const HWND parent = s.find(window)->spec.parent;
  std::erase(s.find(parent ? parent : kDesktop)->children, window);
  for (const HWND handle : doomed) {
    s.windows.erase(handle);
    if (s.foreground == handle) s.foreground = 0;
    std::erase_if(s.activeByThread, [handle](const auto& entry) { return entry.second == handle; });
  }
}

void WindowTable::reset() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.windows.clear();
  s.foreground = 0;
  s.activeByThread.clear();
  s.addDesktop();  // handles are not reused, so a stale one never finds a new window
}

void WindowTable::setDesktopRect(RECT rect) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.screen = rect;
  // Both copies change. The store's screen feeds addDesktop after a reset, and the record feeds
  // the desktop's client area now.
  s.find(kDesktop)->spec.screenRect = rect;
}

// Copies are returned, so callers read them after the lock is released. An unknown window gives an
// empty list.
std::vector<WindowTable::Invalidation> WindowTable::invalidations(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  return found ? found->invalidations : std::vector<Invalidation>{};
}

int WindowTable::updateCount(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  return found ? found->updates : 0;
}

std::vector<WindowTable::Message> WindowTable::messages(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  return found ? found->messages : std::vector<Message>{};
}

bool WindowTable::acceptsDroppedFiles(HWND window) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  const Window* found = s.find(window);
  return found && found->acceptsFiles;
}

}  // namespace win
