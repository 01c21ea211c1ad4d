#include "host/browser/BrowserWindows.h"

#include "platform/win/Ole.h"
#include "platform/win/ShellDrag.h"
#include "platform/win/WindowTable.h"

namespace qvhost {

namespace {

// Where the frame lies on the screen, and the height of its tool bar.
constexpr win::RECT kFrameRect{100, 100, 900, 700};
constexpr win::LONG kToolBarHeight = 50;

win::HWND makeWindow(win::HWND parent, std::u16string className, win::RECT rect) {
  win::WindowTable::Spec spec;
  spec.parent = parent;
  spec.className = std::move(className);
  spec.screenRect = rect;
  return win::WindowTable::create(std::move(spec));
}

}  // namespace

BrowserWindows::BrowserWindows() {
  // A browser initialises OLE on its main thread before it shows anything.
  win::OleInitialize(nullptr);
  frame_ = makeWindow(0, u"QVHostFrame", kFrameRect);
  win::RECT content = kFrameRect;
  content.top += kToolBarHeight;
  const win::HWND area = makeWindow(frame_, u"QVHostContent", content);
  pageView_ = makeWindow(area, u"QVHostPageView", content);
}

BrowserWindows::~BrowserWindows() {
  win::WindowTable::destroy(frame_);
  win::OleUninitialize();
}

bool BrowserWindows::dragFiles(const std::vector<std::u16string>& paths, int x, int y, bool drop) {
  win::POINT point{x, y};
  point.x += kFrameRect.left;
  point.y += kFrameRect.top + kToolBarHeight;
  return win::dragFilesOver(pageView_, win::ShellDrag{paths, point, drop}) != win::DROPEFFECT_NONE;
}

}  // namespace qvhost
