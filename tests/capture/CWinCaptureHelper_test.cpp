// The magnifier on its own: its corner jumps, its zoom steps and caption,
// the colour under the cursor, and the zoom index kept in the profile.

#include "modules/capture/CWinCaptureHelper.h"

#include <algorithm>
#include <string>

#include "platform/gui/Profile.h"
#include "platform/gui/Screen.h"
#include "tests/capture/CaptureTestSupport.h"

namespace snapdeck::testing {
namespace {

using namespace win;

class MagnifierTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    screen_ = GetWindowDC(0);
  }
  void TearDown() override {
    ReleaseDC(0, screen_);
    CaptureTest::TearDown();
  }
  HDC screen_ = nullptr;
};

TEST_F(MagnifierTest, JumpsToTheCornerAwayFromTheCursor) {
  CWinCaptureHelper magnifier;
  ASSERT_TRUE(magnifier.Create(0, screen_, kWidth, kHeight));
  RECT r{};
  GetWindowRect(magnifier.hwnd(), &r);
  const int w = r.right - r.left, h = r.bottom - r.top, half = h / 2;
  const int right = kWidth - w, bottom = kHeight - h;
  struct Case {
    const char* name;
    POINT at;       // where the magnifier is
    POINT cursor;
    POINT expected;
  };
  const Case cases[] = {
      {"top-left, just inside the right margin", {0, 0}, {w + 9, 300}, {right, 0}},
      {"top-left, at the margin: stays", {0, 0}, {w + 10, 300}, {0, 0}},
      {"top-left, upper half", {0, 0}, {w + 50, h - half - 1}, {0, bottom}},
      {"top-right, near its left", {right, 0}, {right - 9, 300}, {0, 0}},
      {"top-right, far left in the upper half", {right, 0}, {10, h - half - 1}, {right, bottom}},
      {"bottom-left, near its right", {0, bottom}, {w + 9, 10}, {right, bottom}},
      {"bottom-left, lower half", {0, bottom}, {w + 50, bottom + half + 1}, {0, 0}},
      {"bottom-right, near its left", {right, bottom}, {right - 9, 10}, {0, bottom}},
      {"bottom-right, lower half", {right, bottom}, {10, bottom + half + 1}, {right, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowPos(magnifier.hwnd(), 0, c.at.x, c.at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const bool moved = magnifier.MoveAwayFromCursor(nullptr, c.cursor);
    GetWindowRect(magnifier.hwnd(), &r);
    EXPECT_EQ(r.left, c.expected.x);
    EXPECT_EQ(r.top, c.expected.y);
    EXPECT_EQ(moved, c.expected.x != c.at.x || c.expected.y != c.at.y);
    EXPECT_EQ(r.right - r.left, w);
  }
}

// A screen too small on a side to hold the magnifier clear of the cursor:
// no corner is clear, and the magnifier stays where it is instead of
// hopping between two corners at every step.  Wherever the cursor stands,
// it settles after at most two moves, as on a large screen.
TEST_F(MagnifierTest, WhereNoCornerIsClearItStaysPut) {
  const SIZE screens[] = {{8192, 100}, {100, 8192}, {200, 200}, {8192, 160}, {kWidth, kHeight}};
  for (const SIZE screen : screens) {
    SCOPED_TRACE(std::to_string(screen.cx) + "x" + std::to_string(screen.cy));
    Screen::resize(screen.cx, screen.cy);
    CWinCaptureHelper magnifier;
    ASSERT_TRUE(magnifier.Create(0, screen_, screen.cx, screen.cy));
    int unsettled = 0;
    for (int x = 0; x < std::min<int>(screen.cx, 400); x += 7) {
      for (int y = 0; y < std::min<int>(screen.cy, 400); y += 7) {
        SetWindowPos(magnifier.hwnd(), 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        magnifier.MoveAwayFromCursor(nullptr, POINT{x, y});
        magnifier.MoveAwayFromCursor(nullptr, POINT{x, y});
        unsettled += magnifier.MoveAwayFromCursor(nullptr, POINT{x, y});
      }
    }
    EXPECT_EQ(unsettled, 0);
  }
  // Level with its upper half far from its side: the bottom corner would
  // cover the cursor as much, so it stays at the top.
  Screen::resize(8192, 100);
  CWinCaptureHelper magnifier;
  ASSERT_TRUE(magnifier.Create(0, screen_, 8192, 100));
  SetWindowPos(magnifier.hwnd(), 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_FALSE(magnifier.MoveAwayFromCursor(nullptr, POINT{4000, 50}));
  RECT r{};
  GetWindowRect(magnifier.hwnd(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
}

TEST_F(MagnifierTest, ZoomStepsStopAtBothEndsAndStillRewriteTheCaption) {
  WriteProfileStringA("QVCapture", "ZoomFactor", "9");
  {
    CWinCaptureHelper magnifier;
    ASSERT_TRUE(magnifier.Create(0, screen_, kWidth, kHeight));
    const HWND group = GetDlgItem(magnifier.hwnd(), CWinCaptureHelper::kGroup);
    EXPECT_EQ(GetWindowTextW(group), u"1:14");
    SetWindowTextW(group, u"");
    magnifier.StepZoom(true);
    EXPECT_EQ(GetWindowTextW(group), u"1:14");
    for (int i = 0; i < 12; ++i) magnifier.StepZoom(false);
    EXPECT_EQ(GetWindowTextW(group), u"1:2");
    magnifier.StepZoom(true);
    EXPECT_EQ(GetWindowTextW(group), u"1:3");
  }
  EXPECT_EQ(GetProfileIntA("QVCapture", "ZoomFactor", -1), 1u);
}

TEST_F(MagnifierTest, ProfileValueOutOfRangeStartsAtTheSmallestFactor) {
  for (const char* stored : {"10", "-1", "x"}) {
    SCOPED_TRACE(stored);
    WriteProfileStringA("QVCapture", "ZoomFactor", stored);
    CWinCaptureHelper magnifier;
    EXPECT_EQ(magnifier.zoom.factor(), 2);
  }
}

TEST_F(MagnifierTest, ColourTextAndSwatchShowThePixelUnderTheCursor) {
  CWinCaptureHelper magnifier;
  ASSERT_TRUE(magnifier.Create(0, screen_, kWidth, kHeight));
  const HWND text = GetDlgItem(magnifier.hwnd(), CWinCaptureHelper::kColourText);
  EXPECT_EQ(GetWindowTextA(text), "RGB: 255-255-255");
  magnifier.ShowPixelColour(screen_, POINT{kChildRect.left + 5, kChildRect.top + 5});
  EXPECT_EQ(GetWindowTextA(text), "RGB: 255-0-0");
  EXPECT_EQ(magnifier.swatch.colour, kChildColour);
  magnifier.MoveAwayFromCursor(screen_, POINT{kAppRect.left + 2, kAppRect.bottom - 2});
  EXPECT_EQ(GetWindowTextA(text), "RGB: 0-0-255");
  EXPECT_EQ(magnifier.zoom.centre.x, kAppRect.left + 2);
}

TEST_F(MagnifierTest, ZoomViewPaintsTheMagnifiedScreen) {
  CWinCaptureHelper magnifier;
  ASSERT_TRUE(magnifier.Create(0, screen_, kWidth, kHeight));
  SetWindowPos(magnifier.hwnd(), HWND_TOPMOST, kWidth - 200, kHeight - 200, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  magnifier.MoveAwayFromCursor(screen_, POINT{kChildRect.left + 30, kChildRect.top + 20});
  ScriptedInput::then([] { PostQuitMessage(0); });
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);
  RECT view{};
  GetWindowRect(magnifier.zoom.hwnd(), &view);
  // Right of and below the centre: the child, magnified; up and left at
  // the view's corner: the application around it.
  const int cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
  EXPECT_EQ(Screen::pixel(cx + 10, cy + 10), kChildColour);
  EXPECT_EQ(Screen::pixel(view.left + 3, view.top + 3), kAppColour);
}

}  // namespace
}  // namespace snapdeck::testing
