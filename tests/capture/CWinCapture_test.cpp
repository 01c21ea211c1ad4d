// The overlay's behaviour inside whole runs: cursors, the blink, keys of
// the selection phase, annotations freezing the frame, double clicks.

#include "modules/capture/CQVCaptureImp.h"
#include "modules/capture/CaptureTypes.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Profile.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "tests/capture/CaptureTestSupport.h"

namespace snapdeck::testing {
namespace {

using namespace win;

std::string run(int flags = CaptureFlags::NoTipsDialog) {
  CQVCaptureImp request;
  char buffer[261] = {};
  return request.RunCaptureAndCopyPath(flags, buffer, 260) ? std::string(buffer) : std::string();
}

int shownCursor() {
  const HCURSOR cursor = GetCursor();
  return isSystemCursor(cursor) ? -cursorResource(cursor) : cursorResource(cursor);
}

HWND toolbarOf(HWND overlay) {
  for (const HWND owned : CaptureTest::ownedBy(overlay)) {
    if (GetWindowTextW(owned) == u"编辑") return owned;
  }
  return 0;
}

using OverlayTest = CaptureTest;

TEST_F(OverlayTest, CursorsFollowThePhaseAndTheFramePart) {
  std::vector<int> seen;
  // The window is asked for its cursor before it hears of the move, so the
  // cursor for a place shows once the mouse moves on it again.
  auto at = [&seen](int x, int y) {
    ScriptedInput::glideTo(x, y);
    ScriptedInput::moveTo(x, y);
    ScriptedInput::then([&seen] { seen.push_back(shownCursor()); });
  };
  at(150, 40);    // hovering
  ScriptedInput::leftDown();
  at(300, 300);   // dragging a region: (150, 40) to (300, 300)
  ScriptedInput::leftUp();
  at(225, 170);   // inside: move
  at(149, 170);   // left edge of the grown frame
  at(149, 39);    // top-left corner
  at(301, 39);    // top-right corner
  at(500, 400);   // elsewhere: the arrow
  ScriptedInput::key(VK_ESCAPE);
  ScriptedInput::key(VK_ESCAPE);
  run();
  EXPECT_EQ(seen, (std::vector<int>{131, 132, 222, 221, 225, 223, -IDC_ARROW}));
}

// The overlay repaints only what changed as the mouse moves; what it left
// on the screen must be what a repaint of the whole overlay shows.
TEST_F(OverlayTest, PartialRepaintsLeaveWhatAWholeRepaintShows) {
  std::vector<std::vector<std::uint32_t>> partial, whole;
  auto compare = [&] {
    ScriptedInput::then([&] {
      partial.push_back(Screen::pixels());
      InvalidateRect(overlay(), nullptr, 0);
      MSG msg;
      while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      whole.push_back(Screen::pixels());
    });
  };
  ScriptedInput::glideTo(80, 80);    // the child
  ScriptedInput::glideTo(150, 120);  // the application
  ScriptedInput::glideTo(400, 300);  // no window: the whole screen
  ScriptedInput::glideTo(90, 70);
  compare();
  ScriptedInput::leftDown();
  ScriptedInput::glideTo(300, 250);
  ScriptedInput::glideTo(200, 150);  // the region shrinks again
  compare();
  ScriptedInput::leftUp();
  ScriptedInput::drag(POINT{201, 151}, POINT{260, 200});  // a handle drag of the edit phase
  compare();
  // Handle drags of the edit phase, looked at while the button is down:
  // the corner, the whole selection moved, and the left edge dragged past
  // the right one (the selection inside out loses its tint).
  ScriptedInput::glideTo(261, 201);
  ScriptedInput::leftDown();
  ScriptedInput::glideTo(330, 260);
  compare();
  ScriptedInput::leftUp();
  ScriptedInput::glideTo(150, 120);
  ScriptedInput::leftDown();
  ScriptedInput::glideTo(200, 160);
  compare();
  ScriptedInput::leftUp();
  ScriptedInput::glideTo(139, 205);
  ScriptedInput::leftDown();
  ScriptedInput::glideTo(420, 205);
  compare();
  ScriptedInput::leftUp();
  ScriptedInput::key(VK_ESCAPE);
  ScriptedInput::key(VK_ESCAPE);
  run();
  ASSERT_EQ(partial.size(), 6u);
  for (std::size_t i = 0; i < partial.size(); ++i) {
    SCOPED_TRACE(i);
    int differ = 0, fx = -1, fy = -1, lx = -1, ly = -1;
    for (std::size_t k = 0; k < partial[i].size(); ++k) {
      if (partial[i][k] == whole[i][k]) continue;
      if (differ++ == 0) fx = static_cast<int>(k % kWidth), fy = static_cast<int>(k / kWidth);
      lx = static_cast<int>(k % kWidth), ly = static_cast<int>(k / kWidth);
    }
    EXPECT_EQ(differ, 0) << "from " << fx << "," << fy << " to " << lx << "," << ly;
  }
}

TEST_F(OverlayTest, HighlightBlinksOnTheTimerUntilTheFirstRelease) {
  std::vector<COLORREF> seen;
  const POINT edge{kAppRect.left + 1, kAppRect.top + 60};  // under the 3-pixel outline
  auto record = [&] { ScriptedInput::then([&] { seen.push_back(Screen::pixel(edge.x, edge.y)); }); };
  ScriptedInput::glideTo(150, 40);
  record();
  ScriptedInput::wait(350);
  record();
  ScriptedInput::wait(350);
  record();
  ScriptedInput::key(VK_ESCAPE);
  run();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0], kAppColour);  // inverted by the highlight
  EXPECT_EQ(seen[1], kAppColour);  // one tick inverts it back
  EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(OverlayTest, SpaceStartsARegionDragAtTheLastPoint) {
  ScriptedInput::glideTo(100, 100);
  ScriptedInput::key(VK_SPACE);
  ScriptedInput::glideTo(180, 150);
  ScriptedInput::leftUp();
  ScriptedInput::key(VK_RETURN);
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), "80 50 JPEG");
}

TEST_F(OverlayTest, F1TogglesTheMagnifierAndRecordsItInTheProfile) {
  std::vector<bool> shown;
  auto record = [&] {
    ScriptedInput::then([&] {
      for (const HWND owned : ownedBy(overlay())) {
        if (GetDlgItem(owned, 1001)) shown.push_back(IsWindowVisible(owned) != 0);
      }
    });
  };
  record();
  ScriptedInput::key(VK_F1);
  record();
  ScriptedInput::key(VK_F1);
  record();
  ScriptedInput::key(VK_ESCAPE);
  run();
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(Registry::getString(HKEY_CURRENT_USER, u"Profile\\QVCapture", u"ShowHelper"), u"1");
}

TEST_F(OverlayTest, DoubleClickOnAWindowTakesItAndFinishes) {
  ScriptedInput::doubleClick(80, 80);
  const std::string path = run();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), "60 40 JPEG");
}

TEST_F(OverlayTest, AnAnnotationFreezesTheFrame) {
  int cursorOverHandle = 0;
  ScriptedInput::click(150, 40);  // the application: (40, 30, 200, 150)
  ScriptedInput::then([] { SendMessageW(toolbarOf(overlay()), WM_COMMAND, kToolRect, 0); });
  ScriptedInput::glideTo(300, 300);  // outside the selection: nothing starts
  ScriptedInput::leftDown();
  ScriptedInput::leftUp();
  ScriptedInput::drag(POINT{60, 40}, POINT{100, 80});
  ScriptedInput::then([] { SendMessageW(toolbarOf(overlay()), WM_COMMAND, kToolSelect, 0); });
  ScriptedInput::glideTo(39, 90);  // the left handle
  ScriptedInput::then([&] { cursorOverHandle = shownCursor(); });
  ScriptedInput::drag(POINT{39, 90}, POINT{10, 90});  // does not resize any more
  ScriptedInput::key(VK_RETURN);
  const std::string path = run();
  EXPECT_EQ(cursorOverHandle, -IDC_ARROW);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), "160 120 JPEG");
}

TEST_F(OverlayTest, CtrlShowsTheCrossHairWhileHovering) {
  COLORREF withCtrl = 0, without = 0;
  const POINT probe{600, 300};  // on the cursor's row, far from any window
  ScriptedInput::glideTo(400, 300);
  ScriptedInput::then([&] { without = Screen::pixel(probe.x, probe.y); });
  ScriptedInput::keyDown(VK_LCONTROL);
  ScriptedInput::moveTo(401, 300);
  ScriptedInput::then([&] { withCtrl = Screen::pixel(probe.x, probe.y); });
  ScriptedInput::keyUp(VK_LCONTROL);
  ScriptedInput::key(VK_ESCAPE);
  run();
  EXPECT_NE(withCtrl, without);
}

}  // namespace
}  // namespace snapdeck::testing
