#pragma once
// The window table's records, shared by the table (platform/win) and the
// window system built over it (platform/gui).  Internal to the platform
// library: nothing outside platform/ includes this header.
//
// Top-level windows are the desktop's children, kept in Z order (front is
// top; topmost windows before the others).  Children of other windows keep
// their creation order.  Window procedures are never called under the lock.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/WindowTable.h"

namespace win::detail {

inline constexpr HWND kDesktop = 0x10010;

struct WindowRecord {
  WindowTable::Spec spec;
  std::vector<HWND> children;
  std::vector<WindowTable::Invalidation> invalidations;
  std::vector<WindowTable::Message> messages;
  int updates = 0;
  bool acceptsFiles = false;
  // The area waiting for WM_PAINT (a bounding rectangle, client coordinates).
  std::optional<RECT> update;
  bool updateErase = false;
  // A minimised window's rectangle before it went to the task bar.
  RECT restoreRect;
};

struct WindowStore {
  std::mutex mutex;
  std::map<HWND, WindowRecord> windows;
  HWND next = 0x20000;
  HWND foreground = 0;
  RECT screen{0, 0, 1920, 1080};  // the primary monitor; the desktop's rectangle
  std::map<DWORD, HWND> activeByThread;

  WindowStore();
  void addDesktop();
  WindowRecord* find(HWND handle);
  // Every descendant of `parent`, depth-first.
  void collect(HWND parent, std::vector<HWND>* out);
  // The top-level window `window` belongs to (itself when top-level).
  HWND root(HWND window);
  std::vector<HWND>& topLevel() { return windows.at(kDesktop).children; }
};

WindowStore& windowStore();

// Adds `rect` (client coordinates, clipped to the client area; null: all of
// it) to the window's update region and records the invalidation.
void invalidate(WindowRecord& window, const RECT* rect, bool erase);

}  // namespace win::detail
