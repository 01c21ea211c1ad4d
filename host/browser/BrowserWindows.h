#pragma once
// The browser's windows around the embedded object, in the shared window
// system: a top-level frame, its content area, and the view that shows the
// page (a grandchild of the frame, where the plug-in's drop target finds
// it).  The frame is the window the plug-in is given.  Files dropped "by
// hand" are dragged over the page view as the shell would drag them.

#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace qvhost {

class BrowserWindows {
 public:
  BrowserWindows();
  ~BrowserWindows();
  BrowserWindows(const BrowserWindows&) = delete;
  BrowserWindows& operator=(const BrowserWindows&) = delete;

  win::HWND frame() const { return frame_; }
  win::HWND pageView() const { return pageView_; }

  // Drags the files over the page view at (x, y) in its client coordinates
  // and drops them there, or moves away when `drop` is false.  Gives whether
  // a drop target or window took the drop.
  bool dragFiles(const std::vector<std::u16string>& paths, int x, int y, bool drop);

 private:
  win::HWND frame_ = 0;
  win::HWND pageView_ = 0;
};

}  // namespace qvhost
