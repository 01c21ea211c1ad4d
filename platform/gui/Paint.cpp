/*
 * BeginPaint and EndPaint bracket a window's painting using the shared window store. BeginPaint
 * takes and clears the window's pending update rectangle and erase flag under the store's lock,
 * then clips a window DC to that rectangle. EndPaint releases the DC and marks the overlapping
 * part of each visible window counted as above the painted area for repainting with erase.
 */
#include "platform/gui/Paint.h"

#include <vector>

#include "platform/gui/Gdi.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "platform/win/WindowStore.h"

namespace win {

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint || !IsWindow(window)) return nullptr;
  bool erase = false;
  {
    auto& s = detail::windowStore();
    const std::lock_guard lock(s.mutex);
    detail::WindowRecord* found = s.find(window);
    // With no pending update the rectangle is empty, so the clip admits no pixels.
    paint->rcPaint = found->update.value_or(RECT{});
    erase = found->updateErase;
    found->update.reset();
    found->updateErase = false;
  }
  paint->hdc = GetDC(window);
  // Only the update region may change: what lies outside it (a child's
  // picture, parts nobody asked to repaint) stays as it is.
  if (paint->hdc) {
    const RECT& r = paint->rcPaint;
    IntersectClipRect(paint->hdc, r.left, r.top, r.right, r.bottom);
  }
  paint->fErase = 1;
  // The message is sent after the lock is released; fErase drops to 0 only when an erase was
  // pending and the handler returned nonzero.
  if (erase && SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0)) {
    paint->fErase = 0;
  }
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) return 0;
  if (paint->hdc) ReleaseDC(window, paint->hdc);
  RECT painted = paint->rcPaint;
  RECT origin{};
  if (IsRectEmpty(&painted) || !GetWindowRect(window, &origin)) return 1;
  OffsetRect(&painted, origin.left, origin.top);
  auto& s = detail::windowStore();
  const std::lock_guard lock(s.mutex);
  std::vector<HWND> above;
  s.collect(window, &above);
  const HWND root = s.root(window);
  // Top-level windows listed before the root, and their descendants, count as above it.
  for (const HWND top : s.topLevel()) {
    if (top == root) break;
    above.push_back(top);
    s.collect(top, &above);
  }
  for (const HWND handle : above) {
    detail::WindowRecord& other = *s.find(handle);
    if (!(other.spec.style & WS_VISIBLE)) continue;
    const RECT& r = other.spec.screenRect;
    // The overlap is found in screen coordinates and then moved into the other window's own:
    // painted (100,100)-(200,200) and a window at (150,0) give (0,100)-(50,200).
    RECT overlap{std::max(r.left, painted.left), std::max(r.top, painted.top),
                 std::min(r.right, painted.right), std::min(r.bottom, painted.bottom)};
    if (overlap.right <= overlap.left || overlap.bottom <= overlap.top) continue;
    OffsetRect(&overlap, -r.left, -r.top);
    // Their pixels there were painted over: background and all.
    detail::invalidate(other, &overlap, true);
  }
  return 1;
}

}  // namespace win
