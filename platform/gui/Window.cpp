/*
 * Keeps the window tree in a shared store and implements creation, destruction, showing, moving,
 * z-order, activation, focus, text and hit testing on it. Each operation reads and writes the
 * store under its mutex; functions named Locked expect the caller to hold that lock. Functions
 * that send messages release the lock first, because window procedures call back into these
 * functions. Screen rectangles are absolute for every window, so a move shifts all descendants. A
 * visibility change becomes invalidation: exposeLocked repaints what a window uncovers, and
 * invalidateLocked repaints what it newly shows. The topLevel list holds z-order, front first,
 * with topmost windows ahead and owned windows just above their owners.
 */
#include "platform/gui/Window.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <utf8.h>

#include "platform/gui/Internal.h"
#include "platform/gui/Paint.h"
#include "platform/win/WindowStore.h"

namespace win {
namespace {

using detail::kDesktop;
using detail::WindowRecord;
using detail::WindowStore;
using Lock = std::lock_guard<std::mutex>;

// A minimised window moves to this position with a 160 by 28 size, while restoreRect keeps its
// former rectangle.
constexpr LONG kParked = -32000;

WindowStore& store() { return detail::windowStore(); }

// The keyboard focus (one for the process: the capture module runs on one
// thread); atomic, as windows of other threads may be destroyed meanwhile.
std::atomic<HWND> focusWindow{0};

// Gives an empty rectangle if the desktop record cannot be read.
RECT desktopRect() {
  RECT r{};
  GetWindowRect(kDesktop, &r);
  return r;
}

bool isTopmost(const WindowRecord& window) { return (window.spec.exStyle & WS_EX_TOPMOST) != 0; }

// Walks up through the parents. A window counts as visible only if it and every ancestor up to its
// top-level window have WS_VISIBLE; an unknown handle or a missing parent counts as hidden.
bool visibleLocked(WindowStore& s, HWND window) {
  for (WindowRecord* found = s.find(window); found; found = s.find(found->spec.parent)) {
    if (!(found->spec.style & WS_VISIBLE)) return false;
    if (!found->spec.parent) return true;
  }
  return false;
}

// The client area is the whole window with its origin at 0, 0; no frame is subtracted.
RECT clientRectOf(const WindowRecord& window) {
  const RECT& r = window.spec.screenRect;
  return RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

void invalidateLocked(WindowRecord& window, const RECT* rect, bool erase) {
  detail::invalidate(window, rect, erase);
}

// What uncovering `screenArea` asks of the windows below: every visible
// top-level window and child that overlaps it repaints that part.
void exposeLocked(WindowStore& s, const RECT& screenArea, HWND except) {
  // The desktop repaints its wallpaper there when it paints at all.
  if (WindowRecord* desktop = s.find(kDesktop); desktop && desktop->spec.proc) {
    invalidateLocked(*desktop, &screenArea, true);
  }
  // Collecting from the desktop gathers every window in the tree. Each overlap is moved into that
  // window's own coordinates: a window at 100, 50 that overlaps 120, 60, 200, 90 is invalidated at
  // 20, 10, 100, 40.
  std::vector<HWND> all;
  s.collect(kDesktop, &all);
  for (const HWND handle : all) {
    if (handle == except || !visibleLocked(s, handle)) continue;
    WindowRecord& window = *s.find(handle);
    RECT overlap;
    if (!IntersectRect(&overlap, &window.spec.screenRect, &screenArea)) continue;
    OffsetRect(&overlap, -window.spec.screenRect.left, -window.spec.screenRect.top);
    invalidateLocked(window, &overlap, true);
  }
}

// Moves a top-level window to the top of its band (topmost windows first).
void raiseLocked(WindowStore& s, HWND window) {
  // Only top-level windows have a place in the order; children and unknown handles are left alone.
  WindowRecord* found = s.find(window);
  if (!found || found->spec.parent) return;
  auto& order = s.topLevel();
  std::erase(order, window);
  // A topmost window goes to the very front; any other window goes just in front of the first
  // non-topmost one.
  auto at = order.begin();
  if (!isTopmost(*found)) {
    at = std::find_if(order.begin(), order.end(),
                      [&s](HWND other) { return !isTopmost(*s.find(other)); });
  }
  order.insert(at, window);
  // Owned windows stay above their owner.
  std::vector<HWND> owned;
  // Each window owned by this one then moves just in front of it. A topmost window owned by a
  // non-topmost one goes to the very front instead, which keeps the topmost band first.
  for (const HWND other : order) {
    if (s.find(other)->spec.owner == window) owned.push_back(other);
  }
  for (const HWND other : owned) {
    std::erase(order, other);
    const bool topmost = isTopmost(*s.find(other));
    auto place = std::find(order.begin(), order.end(), window);
    if (topmost && !isTopmost(*found)) place = order.begin();
    order.insert(place, other);
  }
}

// An activated window takes the keyboard focus unless one of its own
// windows has it: a dialog gives it to its first tab stop, as the dialog
// manager does.
void focusOnActivationLocked(WindowStore& s, HWND top) {
  // If the focus is already on a window whose root is top, it stays where it is.
  const HWND focus = focusWindow.load();
  if (focus && s.find(focus) && s.root(focus) == top) return;
  focusWindow = top;
  // Only a window with this class name looks for a first tab stop; any other window keeps the
  // focus itself.
  if (s.find(top)->spec.className != u"#32770") return;
  std::vector<HWND> descendants;
  s.collect(top, &descendants);
  // Descendants are tried in collect's order. If none is visible, enabled and a tab stop, the
  // window keeps the focus.
  for (const HWND child : descendants) {
    const LONG style = s.find(child)->spec.style;
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
      focusWindow = child;
      return;
    }
  }
}

void activateLocked(WindowStore& s, HWND window) {
  // Activation applies to the root, so activating a child activates its top-level window; the
  // desktop is never activated.
  const HWND top = s.root(window);
  WindowRecord* found = s.find(top);
  if (!found || top == kDesktop) return;
  s.activeByThread[found->spec.threadId] = top;
  s.foreground = top;
  raiseLocked(s, top);
  focusOnActivationLocked(s, top);
}

// After the active window was minimised or hidden: the next visible,
// unminimised top-level window of that thread takes over.
void activateNextLocked(WindowStore& s, HWND leaving) {
  const WindowRecord* found = s.find(leaving);
  if (!found) return;
  const DWORD thread = found->spec.threadId;
  // Nothing changes unless the leaving window was its thread's active window or the foreground
  // window.
  if (s.activeByThread[thread] != leaving && s.foreground != leaving) return;
  HWND next = 0;
  // The front-most visible, unminimised top-level window of the same thread takes over; if there
  // is none, both slots become 0.
  for (const HWND other : s.topLevel()) {
    const WindowRecord& candidate = *s.find(other);
    if (other == leaving || candidate.spec.threadId != thread) continue;
    if ((candidate.spec.style & WS_VISIBLE) && !(candidate.spec.style & WS_MINIMIZE)) {
      next = other;
      break;
    }
  }
  if (s.activeByThread[thread] == leaving) s.activeByThread[thread] = next;
  if (s.foreground == leaving) s.foreground = next;
}

HWND hitLocked(WindowStore& s, const std::vector<HWND>& candidates, POINT point) {
  // Candidates are tested front first. A hidden window hides its children from the test too, and a
  // hit returns the deepest window under the point.
  for (const HWND handle : candidates) {
    WindowRecord& window = *s.find(handle);
    if (!(window.spec.style & WS_VISIBLE)) continue;
    if (!PtInRect(&window.spec.screenRect, point)) continue;
    // A layered window transparent to the mouse is seen through.
    constexpr LONG kSeeThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;
    if ((window.spec.exStyle & kSeeThrough) == kSeeThrough) continue;
    // Children: the latest created lies on top.
    std::vector<HWND> children(window.children.rbegin(), window.children.rend());
    const HWND deeper = hitLocked(s, children, point);
    return deeper ? deeper : handle;
  }
  return 0;
}

LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(window, message, wParam, lParam);
}

}  // namespace

// The visible flag is read before spec is moved into the table. A WM_CREATE answer of -1 destroys
// the window and returns 0.
HWND CreateWindowW(WindowTable::Spec spec) {
  const bool visible = (spec.style & WS_VISIBLE) != 0;
  const HWND window = WindowTable::create(std::move(spec));
  if (!window) return 0;
  if (send(window, WM_CREATE) == -1) {
    DestroyWindow(window);
    return 0;
  }
  if (visible) InvalidateRect(window, nullptr, 1);
  return window;
}

BOOL DestroyWindow(HWND window) {
  // Owned windows and descendants are gathered under the lock, which is then released, because the
  // handlers of the messages sent below call back into the store.
  std::vector<HWND> owned;
  std::vector<HWND> family{window};
  {
    auto& s = store();
    const Lock lock(s.mutex);
    if (window == kDesktop || !s.find(window)) return 0;
    for (const HWND other : s.topLevel()) {
      if (s.find(other)->spec.owner == window) owned.push_back(other);
    }
    s.collect(window, &family);
  }
  // Owned windows are destroyed first, each together with its own owned windows and children.
  for (const HWND other : owned) DestroyWindow(other);
  // WM_DESTROY goes to the window and then to its descendants in collect's order; WM_NCDESTROY
  // goes in reverse, so the window itself receives it last.
  for (const HWND member : family) send(member, WM_DESTROY);
  for (auto member = family.rbegin(); member != family.rend(); ++member) send(*member, WM_NCDESTROY);
  RECT uncovered{};
  bool wasVisible = false;
  {
    auto& s = store();
    const Lock lock(s.mutex);
    // Position and visibility are read after the messages, since a handler may have moved or
    // hidden the window; activation passes on before the record is removed.
    if (WindowRecord* found = s.find(window)) {
      wasVisible = visibleLocked(s, window);
      uncovered = found->spec.screenRect;
      activateNextLocked(s, window);
    }
  }
  // Timers, capture and focus are dropped for every family member, not only for the window named.
  for (const HWND member : family) {
    detail::dropTimers(member);
    detail::dropCapture(member);
    detail::dropFocus(member);
  }
  WindowTable::destroy(window);
  if (wasVisible) {
    auto& s = store();
    const Lock lock(s.mutex);
    exposeLocked(s, uncovered, 0);
  }
  return 1;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      // A null lParam sets empty text.
      return SetWindowTextW(window, lParam ? reinterpret_cast<const char16_t*>(lParam) : u"");
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(GetWindowTextW(window).size());
    case WM_GETTEXT: {
      // wParam is the buffer size in UTF-16 units, terminator included. Worked: "Hello" with
      // wParam 4 copies "Hel", writes the zero and returns 3.
      if (!lParam || wParam == 0) return 0;
      const std::u16string text = GetWindowTextW(window);
      const std::size_t copied = std::min<std::size_t>(text.size(), wParam - 1);
      auto* out = reinterpret_cast<char16_t*>(lParam);
      std::copy_n(text.begin(), copied, out);
      out[copied] = u'\0';
      return static_cast<LRESULT>(copied);
    }
    case WM_PAINT: {
      // Erases (WM_ERASEBKGND) and lets what lies above repaint, as a
      // window that draws nothing of its own still must.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    // The default answer to a close request is to destroy the window.
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

WindowProc SetWindowProc(HWND window, WindowProc proc) {
  auto& s = store();
  const Lock lock(s.mutex);
  WindowRecord* found = s.find(window);
  if (!found) return {};
  // Returns the procedure being replaced; an unknown window gives an empty one.
  return std::exchange(found->spec.proc, std::move(proc));
}

LRESULT CallWindowProcW(const WindowProc& proc, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  // An empty procedure means the default handling.
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

BOOL ShowWindow(HWND window, int command) {
  auto& s = store();
  const Lock lock(s.mutex);
  WindowRecord* found = s.find(window);
  if (!found || window == kDesktop) return 0;
  LONG& style = found->spec.style;
  // Returns the previous WS_VISIBLE state. Any command except SW_HIDE makes the window visible,
  // the minimising commands included.
  const BOOL wasVisible = (style & WS_VISIBLE) ? 1 : 0;
  const RECT before = found->spec.screenRect;
  const bool wasMinimised = (style & WS_MINIMIZE) != 0;
  const bool minimise =
      command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
  const bool restore = command == SW_SHOWNORMAL || command == SW_RESTORE ||
                       command == SW_SHOWMAXIMIZED || command == SW_SHOWNOACTIVATE;
  if (command == SW_HIDE) {
    style &= ~WS_VISIBLE;
  } else {
    style |= WS_VISIBLE;
  }
  // Only the first minimise saves restoreRect, so minimising twice never replaces the saved
  // rectangle with the parked one.
  if (minimise && !wasMinimised) {
    style |= WS_MINIMIZE;
    found->restoreRect = found->spec.screenRect;
    const RECT& r = found->spec.screenRect;
    found->spec.screenRect = RECT{kParked, kParked, kParked + 160, kParked + 28};
    (void)r;
  }
  // Restoring brings back the saved rectangle only for a minimised window. SW_SHOWMAXIMIZED sets
  // WS_MAXIMIZE but does not resize.
  if (restore && wasMinimised) {
    style &= ~WS_MINIMIZE;
    found->spec.screenRect = found->restoreRect;
  }
  if (command == SW_SHOWMAXIMIZED) style |= WS_MAXIMIZE;
  if (command == SW_SHOWNORMAL || command == SW_RESTORE) style &= ~WS_MAXIMIZE;
  // SW_SHOWMINIMIZED is listed here, but the minimise branch catches it first and passes
  // activation on. SW_SHOWNOACTIVATE and SW_SHOWMINNOACTIVATE never activate.
  const bool activates = command == SW_SHOWNORMAL || command == SW_SHOWMINIMIZED ||
                         command == SW_SHOWMAXIMIZED || command == SW_SHOW ||
                         command == SW_RESTORE;
  if (command == SW_HIDE || minimise) {
    activateNextLocked(s, window);
  } else if (activates && !found->spec.parent) {
    activateLocked(s, window);
  }
  // A minimised window counts as not shown: minimising exposes its old rectangle, restoring
  // invalidates it, and nothing is ever painted around the parked rectangle.
  const bool visibleNow = (style & WS_VISIBLE) && !(style & WS_MINIMIZE);
  const bool visibleBefore = wasVisible && !wasMinimised;
  if (visibleBefore && (!visibleNow || !(before == found->spec.screenRect))) {
    exposeLocked(s, before, window);
  }
  if (visibleNow && (!visibleBefore || !(before == found->spec.screenRect))) {
    invalidateLocked(*found, nullptr, true);
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  auto& s = store();
  const Lock lock(s.mutex);
  return visibleLocked(s, window) ? 1 : 0;
}

BOOL IsIconic(HWND window) {
  return (GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZE) ? 1 : 0;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  {
    auto& s = store();
    const Lock lock(s.mutex);
    WindowRecord* found = s.find(window);
    if (!found || window == kDesktop) return 0;
    RECT& r = found->spec.screenRect;
    const RECT before = r;
    // x and y are relative to the parent's screen rectangle for a child, and are screen
    // coordinates for a top-level window. Worked: a parent at 100, 100 with x 10, y 20 puts the
    // child at 110, 120, keeping its size.
    if (!(flags & SWP_NOMOVE)) {
      RECT origin{};
      if (WindowRecord* parent = s.find(found->spec.parent)) origin = parent->spec.screenRect;
      const LONG w = r.right - r.left;
      const LONG h = r.bottom - r.top;
      r = RECT{origin.left + x, origin.top + y, origin.left + x + w, origin.top + y + h};
    }
    // With SWP_NOSIZE the width and height are ignored; otherwise they size the window from its
    // new top-left corner.
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    // Children keep their place inside the window.
    if (r.left != before.left || r.top != before.top) {
      // Every descendant moves by the same delta; a resize alone moves none.
      std::vector<HWND> descendants;
      s.collect(window, &descendants);
      for (const HWND child : descendants) {
        OffsetRect(&s.find(child)->spec.screenRect, r.left - before.left, r.top - before.top);
      }
    }
    // Z-order applies only to top-level windows. HWND_TOPMOST and HWND_NOTOPMOST set or clear the
    // band and raise the window, HWND_TOP just raises it, and any other value leaves the order
    // alone.
    if (!(flags & SWP_NOZORDER) && !found->spec.parent) {
      if (insertAfter == HWND_TOPMOST) found->spec.exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) found->spec.exStyle &= ~WS_EX_TOPMOST;
      if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
          insertAfter == HWND_NOTOPMOST) {
        raiseLocked(s, window);
      }
    }
    // Visibility, ancestors included, is compared before and after the flags; SWP_HIDEWINDOW is
    // applied last, so it wins over SWP_SHOWWINDOW.
    const bool wasVisible = visibleLocked(s, window);
    if (flags & SWP_SHOWWINDOW) found->spec.style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) found->spec.style &= ~WS_VISIBLE;
    const bool visible = visibleLocked(s, window);
    if (wasVisible && (!visible || !(before == r))) exposeLocked(s, before, window);
    if (visible && (!wasVisible || !(before == r))) invalidateLocked(*found, nullptr, true);
    // Only an explicit show of a top-level window activates it, and SWP_NOACTIVATE suppresses even
    // that.
    if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE) && !found->spec.parent) {
      activateLocked(s, window);
    }
  }
  return 1;
}

BOOL BringWindowToTop(HWND window) {
  auto& s = store();
  const Lock lock(s.mutex);
  if (!s.find(window)) return 0;
  // Raising a child raises its top-level window instead.
  raiseLocked(s, s.root(window));
  return 1;
}

BOOL CenterWindow(HWND window) {
  RECT self{};
  if (!GetWindowRect(window, &self)) return 0;
  // The window centres over its owner, or else its parent, when that window is visible and not
  // minimised; otherwise it centres on the desktop.
  HWND around = GetWindow(window, GW_OWNER);
  if (!around) around = GetParent(window);
  RECT area = desktopRect();
  if (around && IsWindowVisible(around) && !IsIconic(around)) GetWindowRect(around, &area);
  const int w = self.right - self.left;
  const int h = self.bottom - self.top;
  // Worked: an 800 by 600 desktop and a 200 by 100 window give 300, 250. The clamp then keeps the
  // window inside the desktop from 0, 0, or at 0 when the window is larger.
  int x = (area.left + area.right - w) / 2;
  int y = (area.top + area.bottom - h) / 2;
  x = std::clamp(x, 0, std::max(0, static_cast<int>(desktopRect().right) - w));
  y = std::clamp(y, 0, std::max(0, static_cast<int>(desktopRect().bottom) - h));
  // A child's position is made parent-relative, as SetWindowPos expects.
  if (const HWND parent = GetParent(window)) {
    RECT p{};
    GetWindowRect(parent, &p);
    x -= p.left;
    y -= p.top;
  }
  return SetWindowPos(window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return 0;
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(window);
  if (!found) return 0;
  *rect = found->spec.screenRect;
  return 1;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return 0;
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(window);
  if (!found) return 0;
  *rect = clientRectOf(*found);
  return 1;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!placement) return 0;
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(window);
  if (!found) return 0;
  const LONG style = found->spec.style;
  placement->flags = 0;
  placement->showCmd = (style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                               : SW_SHOWNORMAL;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  // A minimised window reports its saved rectangle rather than the parked one, and the min and max
  // positions are always -1, -1.
  placement->rcNormalPosition = (style & WS_MINIMIZE) ? found->restoreRect : found->spec.screenRect;
  return 1;
}

HWND GetWindow(HWND window, UINT command) {
  // Only GW_OWNER gives a result; any other command gives 0.
  if (command != GW_OWNER) return 0;
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(window);
  return found ? found->spec.owner : 0;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM data) {
  if (!callback) return 0;
  // The order is copied and the lock released before the callbacks run, so they may create or
  // destroy windows. Windows gone meanwhile are skipped, and windows created meanwhile are not
  // visited.
  std::vector<HWND> order;
  {
    auto& s = store();
    const Lock lock(s.mutex);
    order = s.topLevel();
  }
  for (const HWND window : order) {
    if (!IsWindow(window)) continue;
    // A zero from the callback stops the walk, and the result is 1 either way.
    if (!callback(window, data)) break;
  }
  return 1;
}

HWND WindowFromPoint(POINT point) {
  auto& s = store();
  const Lock lock(s.mutex);
  const HWND hit = hitLocked(s, s.topLevel(), point);
  // A point that is over no window, or only over see-through ones, gives the desktop.
  return hit ? hit : kDesktop;
}

HWND GetActiveWindow() {
  auto& s = store();
  const Lock lock(s.mutex);
  // Each thread has its own active window; a thread that has never activated one gets 0.
  const auto found = s.activeByThread.find(GetCurrentThreadId());
  return found == s.activeByThread.end() ? 0 : found->second;
}

HWND SetActiveWindow(HWND window) {
  // The previous window is read before the lock is taken, because GetActiveWindow takes it itself.
  // An unknown window gives 0, not the previous one.
  const HWND previous = GetActiveWindow();
  auto& s = store();
  const Lock lock(s.mutex);
  if (!s.find(window)) return 0;
  activateLocked(s, window);
  return previous;
}

HWND GetForegroundWindow() {
  auto& s = store();
  const Lock lock(s.mutex);
  return s.foreground;
}

BOOL SetForegroundWindow(HWND window) {
  auto& s = store();
  const Lock lock(s.mutex);
  if (!s.find(window)) return 0;
  activateLocked(s, window);
  return 1;
}

HWND GetFocus() { return focusWindow; }

HWND SetFocus(HWND window) {
  // Null clears the focus, while an unknown handle is refused and the focus kept.
  if (window && !IsWindow(window)) return 0;
  return focusWindow.exchange(window);
}

void detail::dropFocus(HWND window) {
  // Clears the focus only if it is still this window, in one atomic step, so a focus moved
  // elsewhere meanwhile survives.
  HWND expected = window;
  focusWindow.compare_exchange_strong(expected, 0);
}

BOOL EnableWindow(HWND window, BOOL enable) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  // Returns nonzero when the window was disabled before the call.
  SetWindowLongW(window, GWL_STYLE, enable ? (style & ~WS_DISABLED) : (style | WS_DISABLED));
  return (style & WS_DISABLED) ? 1 : 0;
}

BOOL IsWindowEnabled(HWND window) {
  return IsWindow(window) && !(GetWindowLongW(window, GWL_STYLE) & WS_DISABLED) ? 1 : 0;
}

BOOL SetWindowTextW(HWND window, std::u16string_view text) {
  auto& s = store();
  const Lock lock(s.mutex);
  WindowRecord* found = s.find(window);
  if (!found) return 0;
  found->spec.text = std::u16string(text);
  return 1;
}

std::u16string GetWindowTextW(HWND window) {
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(window);
  return found ? found->spec.text : std::u16string();
}

BOOL SetWindowTextA(HWND window, std::string_view text) {
  std::u16string wide;
  // The unchecked conversion does no validation, so the input must be valid UTF-8.
  utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(wide));
  return SetWindowTextW(window, wide);
}

std::string GetWindowTextA(HWND window) {
  const std::u16string wide = GetWindowTextW(window);
  std::string narrow;
  utf8::unchecked::utf16to8(wide.begin(), wide.end(), std::back_inserter(narrow));
  return narrow;
}

HWND GetDlgItem(HWND dialog, int id) {
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(dialog);
  if (!found) return 0;
  // Only direct children are searched; the first match in creation order wins.
  for (const HWND child : found->children) {
    if (s.find(child)->spec.id == id) return child;
  }
  return 0;
}

int GetDlgCtrlID(HWND window) {
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(window);
  return found ? found->spec.id : 0;
}

namespace {

// Recursive: a hidden child is left out together with all of its descendants.
WindowInfo describeLocked(WindowStore& s, HWND handle) {
  const WindowRecord& window = *s.find(handle);
  WindowInfo info{handle, window.spec.className, window.spec.text, window.spec.id, window.spec.screenRect, {}};
  for (const HWND child : window.children) {
    if (s.find(child)->spec.style & WS_VISIBLE) info.children.push_back(describeLocked(s, child));
  }
  return info;
}

}  // namespace

std::vector<WindowInfo> DescribeWindows() {
  auto& s = store();
  const Lock lock(s.mutex);
  std::vector<WindowInfo> out;
  // Top-level windows come in z-order, front first, and hidden ones are omitted with their
  // children.
  for (const HWND top : s.topLevel()) {
    if (s.find(top)->spec.style & WS_VISIBLE) out.push_back(describeLocked(s, top));
  }
  return out;
}

// The erase argument is ignored. With nothing pending, the result is an empty rectangle and 0.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  auto& s = store();
  const Lock lock(s.mutex);
  const WindowRecord* found = s.find(window);
  if (!found || !found->update) {
    if (rect) *rect = RECT{};
    return 0;
  }
  if (rect) *rect = *found->update;
  return 1;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  auto& s = store();
  const Lock lock(s.mutex);
  WindowRecord* found = s.find(window);
  if (!found) return 0;
  // A bounding rectangle cannot lose a piece: only covering it whole clears it.
  if (!rect || (found->update && rect->left <= found->update->left &&
                rect->top <= found->update->top && rect->right >= found->update->right &&
                rect->bottom >= found->update->bottom)) {
    // Clearing the area also drops the pending erase request.
    found->update.reset();
    found->updateErase = false;
  }
  // Returns 1 for any known window, even when a partial rectangle left the update area unchanged.
  return 1;
}

}  // namespace win
