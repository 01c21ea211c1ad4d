// The session's desktop: a painted screen with windows of other programs,
// which paints itself again wherever a window of ours uncovers it.

#include "platform/gui/Desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/MessageQueue.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"

namespace win {
namespace {

// The screen is 800 by 600 during each test; teardown clears the desktop before resetting windows
// and restores 1920 by 1080.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowSystem();
    Screen::resize(800, 600);
  }
  void TearDown() override {
    Desktop::clear();
    resetWindowSystem();
    Screen::resize(1920, 1080);
  }

  struct Seen {
    HWND window;
    std::u16string title;
    RECT rect;
    DWORD process;
    int children;
  };
  // Gathers each visible top-level window in enumeration order, with its title, screen rectangle,
  // owning process and child count.
  static std::vector<Seen> programs() {
    std::vector<Seen> seen;
    EnumWindows([](HWND w, LPARAM data) -> BOOL {
      if (!IsWindowVisible(w)) return 1;
      Seen one{w, GetWindowTextW(w), RECT{}, 0, 0};
      GetWindowRect(w, &one.rect);
      GetWindowThreadProcessId(w, &one.process);
      // The callback adds one per window visited into the Seen entry's children field.
      EnumChildWindows(w, [](HWND, LPARAM count) -> BOOL {
        ++*reinterpret_cast<int*>(count);
        return 1;
      }, reinterpret_cast<LPARAM>(&one.children));
      reinterpret_cast<std::vector<Seen>*>(data)->push_back(one);
      return 1;
    }, reinterpret_cast<LPARAM>(&seen));
    return seen;
  }
};

TEST_F(DesktopTest, DefaultHasWindowsOfOtherProgramsOnAPaintedScreen) {
  Desktop::showDefault();
  const std::vector<Seen> seen = programs();
  ASSERT_EQ(seen.size(), 4u);
  // Topmost first, as the window search meets them.
  EXPECT_EQ(seen[0].title, u"Calculator");
  EXPECT_EQ(seen[1].title, u"notes.txt - Editor");
  EXPECT_EQ(seen[3].title, u"Inbox - Mail");
  for (const Seen& one : seen) {
    SCOPED_TRACE(std::string(one.title.begin(), one.title.end()));
    // None of these windows belongs to this process, and each has at least one child.
    EXPECT_NE(one.process, GetCurrentProcessId());
    EXPECT_GT(one.children, 0);
    EXPECT_GE(one.rect.left, 0);
    EXPECT_LE(one.rect.right, 800);
    EXPECT_LE(one.rect.bottom, 600);
    // The title bar in its blue, under the caption's text.
    EXPECT_EQ(Screen::pixel(one.rect.left + 3, one.rect.top + 2), RGB(0, 84, 153));
  }
  // As a page sees them: the editor's panes, text area first.
  const std::vector<WindowInfo> described = DescribeWindows();
  // DescribeWindows lists the same four windows with their children, the editor's status text
  // second.
  ASSERT_EQ(described.size(), 4u);
  EXPECT_EQ(described[1].text, u"notes.txt - Editor");
  ASSERT_EQ(described[1].children.size(), 2u);
  EXPECT_EQ(described[1].children[1].text, u"Line 4, Column 28");
  EXPECT_TRUE(described[1].children[0].text.starts_with(u"Things to do"));
  // The wallpaper where no window lies, a white pane inside the editor.
  EXPECT_EQ(Screen::pixel(795, 2), RGB(40, 100, 150));
  const RECT editor = seen[1].rect;
  EXPECT_EQ(Screen::pixel(editor.right - 12, editor.top + 60), RGB(255, 255, 255));
}

TEST_F(DesktopTest, UncoveredPartsPaintThemselvesAgain) {
  Desktop::showDefault();
  const std::vector<std::uint32_t> before = Screen::pixels();
  WindowTable::Spec spec;
  spec.style = WS_VISIBLE | WS_POPUP;
  spec.screenRect = RECT{100, 100, 700, 500};
  const HWND cover = CreateWindowW(std::move(spec));
  // The cover's area is overwritten by hand; destroying the cover and painting must then restore
  // every pixel of the earlier screen.
  Screen::fillRect(RECT{100, 100, 700, 500}, RGB(255, 0, 255));  // what the cover showed
  DestroyWindow(cover);
  Desktop::paintNow();
  EXPECT_EQ(Screen::pixels(), before);
}

TEST_F(DesktopTest, PictureBecomesTheScreenAndColourFillsIt) {
  // A 30 by 20 picture has 600 pixels row by row, so index 5*30 + 7 is x 7, y 5.
  Picture picture{30, 20, std::vector<std::uint32_t>(600, 0x336699)};
  picture.pixels[5 * 30 + 7] = 0xFF0000;
  Desktop::showPicture(picture);
  EXPECT_EQ(Screen::width(), 30);
  EXPECT_EQ(Screen::height(), 20);
  EXPECT_EQ(Screen::pixel(7, 5), RGB(255, 0, 0));
  EXPECT_EQ(Screen::pixel(8, 5), RGB(0x33, 0x66, 0x99));
  // A picture brings no program windows with it.
  EXPECT_TRUE(programs().empty());
  Screen::resize(50, 40);
  // The colour fills the whole resized screen, down to its last pixel at 49, 39.
  Desktop::showColour(RGB(1, 2, 3));
  EXPECT_EQ(Screen::pixel(49, 39), RGB(1, 2, 3));
}

TEST_F(DesktopTest, PagesAddWindowsWithPanesAndTheDefaultFitsANewSize) {
  Desktop::showColour(RGB(0, 0, 0));
  // Pane rectangles are relative to their window: a pane at 10,30 in a window at 50,60 starts at
  // 60,90 on the screen, so the point 130,160 lies inside it.
  Desktop::ProgramWindow mine{u"Ledger", RECT{50, 60, 350, 260}, RGB(250, 250, 250), u"", {}};
  mine.panes.push_back(Desktop::Pane{RECT{10, 30, 150, 190}, RGB(200, 0, 0), u"left"});
  ASSERT_TRUE(Desktop::addWindow(mine));
  Desktop::paintNow();
  EXPECT_EQ(Screen::pixel(60 + 70, 60 + 100), RGB(200, 0, 0));  // inside the pane
  // The window under that point is the pane, whose parent is the only program window.
  EXPECT_EQ(GetParent(WindowFromPoint(POINT{60 + 70, 60 + 100})), programs()[0].window);  // the pane
  Screen::resize(1200, 900);
  // With a plain colour, fitScreen fills the new size and drops windows added by pages; with the
  // default desktop it lays windows out again, so one reaches past the old 800 width.
  Desktop::fitScreen();
  EXPECT_TRUE(programs().empty());  // the colour fills the new size; the page's window goes
  EXPECT_EQ(Screen::pixel(1100, 800), RGB(0, 0, 0));
  Desktop::showDefault();
  Screen::resize(1200, 900);
  Desktop::fitScreen();
  int right = 0;
  for (const Seen& one : programs()) right = std::max(right, static_cast<int>(one.rect.right));
  EXPECT_GT(right, 800);
}

TEST_F(DesktopTest, ClearingLeavesTheScreenToItsCaller) {
  Desktop::showDefault();
  Desktop::clear();
  // Once cleared, nothing is shown and no windows remain, so painting after a window goes leaves
  // the caller's colour in place.
  EXPECT_FALSE(Desktop::showing());
  EXPECT_TRUE(programs().empty());
  Screen::fill(RGB(9, 9, 9));
  WindowTable::Spec spec;
  spec.style = WS_VISIBLE | WS_POPUP;
  spec.screenRect = RECT{0, 0, 10, 10};
  DestroyWindow(CreateWindowW(std::move(spec)));
  Desktop::paintNow();
  EXPECT_EQ(Screen::pixel(5, 5), RGB(9, 9, 9));
}

}  // namespace
}  // namespace win
