/*
 * Exercises the emulated window system on a 400 by 300 screen. It covers z-order and hit testing,
 * activation and placement, update regions and WM_PAINT, and the order of the message queue
 * against a virtual clock. It also covers dialogs and system controls, cursor clipping and
 * capture, scripted drags, and profile integers kept in the registry. ScriptedInput queues user
 * actions that the message loop plays back, and then() runs code at that point in the script; most
 * tests post their quit message that way. Each test starts from resetWindowSystem.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/Input.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Profile.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "platform/win/Registry.h"

namespace win {
namespace {

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowSystem();
    // Every coordinate below assumes this 400 by 300 screen; TearDown puts back 1920 by 1080.
    Screen::resize(400, 300);
  }
  void TearDown() override {
    resetWindowSystem();
    Screen::resize(1920, 1080);
  }

  // Builds a visible popup, or a child when a parent is given, at a rect in screen coordinates;
  // proc may be left empty.
  static HWND window(RECT rect, LONG exStyle = 0, HWND parent = 0, WindowProc proc = {}) {
    WindowTable::Spec spec;
    spec.parent = parent;
    spec.style = WS_VISIBLE | (parent ? WS_CHILD : WS_POPUP);
    spec.exStyle = exStyle;
    spec.screenRect = rect;
    spec.proc = std::move(proc);
    return CreateWindowW(std::move(spec));
  }

  static std::vector<HWND> topLevel() {
    std::vector<HWND> seen;
    // The callback returns 1 so enumeration goes on, and it reaches the vector through LPARAM.
    EnumWindows([](HWND w, LPARAM data) -> BOOL {
      reinterpret_cast<std::vector<HWND>*>(data)->push_back(w);
      return 1;
    }, reinterpret_cast<LPARAM>(&seen));
    return seen;
  }
};

TEST_F(WindowSystemTest, ZOrderKeepsTopmostWindowsFirstAndHitTestsTheDeepestChild) {
  const HWND below = window({0, 0, 200, 200});
  const HWND topmost = window({150, 150, 300, 300}, WS_EX_TOPMOST);
  const HWND above = window({50, 50, 120, 120});
  const HWND child = window({60, 60, 80, 80}, 0, above);
  // The topmost window comes first although it was created second; the rest follow newest first.
  EXPECT_EQ(topLevel(), (std::vector<HWND>{topmost, above, below}));
  // The deepest window under the point wins, here the child inside above.
  EXPECT_EQ(WindowFromPoint({65, 65}), child);
  EXPECT_EQ(WindowFromPoint({100, 100}), above);
  EXPECT_EQ(WindowFromPoint({160, 160}), topmost);
  // Nothing covers (390, 10), so the desktop is hit.
  EXPECT_EQ(WindowFromPoint({390, 10}), GetDesktopWindow());
  ShowWindow(above, SW_HIDE);
  // With above hidden, its child no longer catches the point, and the point falls through to
  // below.
  EXPECT_EQ(WindowFromPoint({65, 65}), below);
  // Making below topmost puts it ahead of the window that was topmost already.
  SetWindowPos(below, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(topLevel().front(), below);
}

TEST_F(WindowSystemTest, LayeredTransparentWindowsLetTheMouseThrough) {
  const HWND below = window({0, 0, 200, 200});
  const struct {
    const char* name;
    LONG exStyle;
    bool seen;
  } cases[] = {
      {"plain", 0, true},
      {"transparent only", WS_EX_TRANSPARENT, true},
      {"layered only", WS_EX_LAYERED, true},
      {"layered and transparent", WS_EX_LAYERED | WS_EX_TRANSPARENT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND above = window({50, 50, 150, 150}, c.exStyle | WS_EX_TOPMOST);
    const HWND inside = window({60, 60, 70, 70}, 0, above);
    // The mouse passes through only when the window is both layered and transparent, and then it
    // passes its children too.
    EXPECT_EQ(WindowFromPoint(POINT{100, 100}), c.seen ? above : below);
    EXPECT_EQ(WindowFromPoint(POINT{65, 65}), c.seen ? inside : below);
    // Each case's window is destroyed before the next case starts.
    DestroyWindow(above);
  }
}

TEST_F(WindowSystemTest, MinimisingMovesActivationAndRestoringGivesThePlacementBack) {
  const HWND first = window({10, 10, 110, 60});
  const HWND second = window({20, 20, 220, 120});
  SetActiveWindow(second);
  // Activating the window also makes it the foreground window.
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(GetForegroundWindow(), second);
  WINDOWPLACEMENT placement;
  ASSERT_TRUE(GetWindowPlacement(second, &placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  ShowWindow(second, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(second));
  // Minimising hands activation to the other window.
  EXPECT_EQ(GetActiveWindow(), first);
  // (150, 100) lay only inside second, and a minimised window is not hit.
  EXPECT_EQ(WindowFromPoint({150, 100}), GetDesktopWindow());
  ASSERT_TRUE(GetWindowPlacement(second, &placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  ShowWindow(second, SW_SHOWNORMAL);
  RECT r;
  GetWindowRect(second, &r);
  // Restoring gives back the rect from before the minimise.
  EXPECT_EQ(r, (RECT{20, 20, 220, 120}));
  EXPECT_EQ(GetActiveWindow(), second);
}

TEST_F(WindowSystemTest, HidingAWindowAsksTheWindowsBelowToRepaintTheUncoveredPart) {
  const HWND below = window({0, 0, 200, 200});
  // This clears below's initial update region, so only the uncovered part counts.
  ValidateRect(below, nullptr);
  const HWND above = window({50, 50, 100, 100});
  ShowWindow(above, SW_HIDE);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(below, &update, 0));
  // below sits at the screen origin, so the uncovered area has the same numbers as the hidden
  // window's screen rect.
  EXPECT_EQ(update, (RECT{50, 50, 100, 100}));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, below);
  DispatchMessageW(&msg);  // no procedure: the paint is taken anyway
  // Dispatching validated the region, so no further WM_PAINT is produced.
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(WindowSystemTest, QueueOrderIsPostedThenQuitThenPaintThenTimersThenTheUser) {
  std::vector<UINT> seen;
  // WM_CREATE reaches proc during CreateWindowW, before the message loop runs.
  const HWND w = window({0, 0, 100, 100}, 0, 0, [&seen](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    seen.push_back(m);
    return DefWindowProcW(h, m, wp, lp);
  });
  SetTimer(w, 2, 350, nullptr);
  ScriptedInput::moveTo(10, 10);
  // The timer set for 350 ms falls due here.
  ScriptedInput::wait(350);
  ScriptedInput::wait(1000);  // a late timer is not made up for: one message
  ScriptedInput::then([] { PostQuitMessage(3); });
  PostMessageW(w, WM_APP, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);
  // GetMessageW returns 0 on the quit message, and its wParam carries PostQuitMessage's code.
  EXPECT_EQ(msg.wParam, 3u);
  // The default painting erases the background first, as BeginPaint asks.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_APP, WM_PAINT, WM_ERASEBKGND, WM_SETCURSOR, WM_MOUSEMOVE,
                                     WM_TIMER, WM_TIMER}));
  // The clock shows 350 + 1000 ms of scripted waiting.
  EXPECT_EQ(VirtualClock::now(), 1350u);
}

// Records each command identifier and ends the loop on IDCANCEL (2) or the start button (204);
// IDOK (1) is only recorded, so the loop goes on after it.
class TwoButtons : public DialogImpl {
 public:
  std::vector<int> commands;
 protected:
  bool processMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
    if (message == WM_INITDIALOG) {
      // Returning 1 for WM_INITDIALOG leaves the focus to the system, and it lands on the start
      // button.
      result = 1;
      return true;
    }
    if (message != WM_COMMAND) return false;
    commands.push_back(LOWORD(wParam));
    if (LOWORD(wParam) == 2 || LOWORD(wParam) == 204) PostQuitMessage(0);
    return true;
  }
};

// The layout is in dialog units: a static text and a tab-stop button with identifier 204.
DialogTemplate twoButtons() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 164;
  t.cy = 71;
  t.controls.push_back({-1, u"Static", u"text", WS_VISIBLE | SS_LEFT, 0, 8, 16, 148, 22});
  t.controls.push_back({204, u"Button", u"start", WS_VISIBLE | WS_TABSTOP, 0, 36, 42, 78, 17});
  return t;
}

std::vector<int> runDialog(TwoButtons& dialog) {
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0)) {
    // IsDialogMessageW takes the dialog's keys, such as Enter and Esc; anything it leaves is
    // dispatched normally.
    if (!IsDialogMessageW(dialog.hwnd(), &msg)) DispatchMessageW(&msg);
  }
  return dialog.commands;
}

TEST_F(WindowSystemTest, DialogKeysAndClicksBecomeCommands) {
  struct Case {
    const char* name;
    void (*script)();
    std::vector<int> commands;
  };
  // For the click, 36 and 42 dialog units are scaled by 6/4 and 13/8 to 54 and 68 pixels, and 5
  // more lands inside the button.
  const Case cases[] = {
      {"enter gives IDOK, esc IDCANCEL", [] { ScriptedInput::key(VK_RETURN); ScriptedInput::key(VK_ESCAPE); },
       {1, 2}},
      {"a click on the button", [] { ScriptedInput::click(36 * 6 / 4 + 5, 42 * 13 / 8 + 5); }, {204}},
      {"the close box", [] { ScriptedInput::closeActiveWindow(); }, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting before each case gives every dialog an empty queue and script.
    resetWindowSystem();
    TwoButtons dialog;
    ASSERT_TRUE(dialog.create(twoButtons(), GetDesktopWindow()));
    ShowWindow(dialog.hwnd(), SW_SHOW);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog.hwnd(), 204));
    c.script();
    EXPECT_EQ(runDialog(dialog), c.commands);
    // The dialog used up its script without running dry.
    EXPECT_FALSE(ScriptedInput::ranDry());
  }
}

TEST_F(WindowSystemTest, AUserWithoutAScriptPressesEscThenWalksAway) {
  TwoButtons dialog;
  ASSERT_TRUE(dialog.create(twoButtons(), 0));
  ShowWindow(dialog.hwnd(), SW_SHOW);
  // With no script, the user presses Esc, which gives IDCANCEL.
  EXPECT_EQ(runDialog(dialog), std::vector<int>{2});
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);  // nobody answers now
  // The second loop ends only after the scripted user has nothing left.
  EXPECT_TRUE(ScriptedInput::ranDry());
}

TEST_F(WindowSystemTest, EditAndComboControlsKeepTheirContent) {
  std::vector<WORD> notes;
  const HWND parent = window({0, 0, 300, 200}, 0, 0, [&notes](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_COMMAND) notes.push_back(HIWORD(wp));
    return DefWindowProcW(h, m, wp, lp);
  });
  WindowTable::Spec edit;
  edit.parent = parent;
  edit.className = u"Edit";
  edit.style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN;
  edit.screenRect = {10, 10, 100, 50};
  edit.proc = systemControlProc(u"Edit");
  const HWND box = CreateWindowW(std::move(edit));
  SetFocus(box);
  // \r starts a new line, stored as "\r\n" under ES_WANTRETURN, and \b deletes the c.
  ScriptedInput::type(u"ab\rc\b");
  ScriptedInput::then([] { PostQuitMessage(0); });
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);
  EXPECT_EQ(GetWindowTextW(box), u"ab\r\n");
  EXPECT_EQ(notes.size(), 10u);  // an update and a change per character

  WindowTable::Spec list;
  list.parent = parent;
  list.className = u"ComboBox";
  list.style = WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT;
  list.id = 32790;
  list.proc = systemControlProc(u"ComboBox");
  const HWND combo = CreateWindowW(std::move(list));
  // CBS_SORT puts "BMP" before "PNG", so index 1 is PNG and the item data 7 goes with it.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"PNG"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"BMP"));
  SendMessageW(combo, CB_SETITEMDATA, 1, 7);
  notes.clear();
  // Choosing an item sends the parent only CBN_SELCHANGE.
  chooseComboItem(combo, 1);
  EXPECT_EQ(notes, std::vector<WORD>{CBN_SELCHANGE});
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 7);
  EXPECT_EQ(GetWindowTextW(combo), u"PNG");
}

TEST_F(WindowSystemTest, ClippedCursorAndMouseCapture) {
  std::vector<LPARAM> points;
  const HWND target = window({100, 100, 200, 200}, 0, 0, [&points](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_MOUSEMOVE) points.push_back(lp);
    return DefWindowProcW(h, m, wp, lp);
  });
  const RECT clip{100, 100, 150, 150};
  ClipCursor(&clip);
  // The clip's right edge is exclusive, so the move to (300, 120) stops at x 149; in a window at
  // (100, 100) that is client (49, 20).
  ScriptedInput::moveTo(300, 120);
  ScriptedInput::then([target] {
    ClipCursor(nullptr);
    SetCapture(target);
  });
  ScriptedInput::moveTo(90, 95);  // outside, but captured: client coordinates go negative
  ScriptedInput::then([] { PostQuitMessage(0); });
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], MAKELPARAM(49, 20));
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(points[1])), 65526);  // -10 read as unsigned
}

TEST_F(WindowSystemTest, PaintingAWindowHasTheWindowsAboveRepaintOverIt) {
  const HWND below = window({0, 0, 200, 200}, 0, 0, [](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != WM_PAINT) return 0;
    PAINTSTRUCT paint;
    BeginPaint(h, &paint);
    EndPaint(h, &paint);
    return 0;
  });
  const HWND above = window({150, 150, 300, 300});
  const HWND child = window({20, 20, 40, 40}, 0, below);
  ValidateRect(above, nullptr);
  ValidateRect(child, nullptr);
  MSG msg;
  // Only below still needs painting, because the other two were validated.
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.hwnd, below);
  DispatchMessageW(&msg);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(above, &update, 0));
  // above covers screen 150 to 200 of below, which is 0 to 50 in above's own coordinates.
  EXPECT_EQ(update, (RECT{0, 0, 50, 50}));
  ASSERT_TRUE(GetUpdateRect(child, &update, 0));
  // The child lies wholly over below, so all 20 by 20 of it is invalidated.
  EXPECT_EQ(update, (RECT{0, 0, 20, 20}));
}

TEST_F(WindowSystemTest, ChildrenMoveWithTheirWindowAndGlidingVisitsThePointsBetween) {
  const HWND parent = window({0, 0, 100, 100});
  const HWND child = window({10, 10, 30, 30}, 0, parent);
  // Moving the parent to (50, 60) moves the child by the same amount.
  SetWindowPos(parent, 0, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r, (RECT{60, 70, 80, 90}));

  int moves = 0;
  window({0, 0, 400, 300}, 0, 0, [&moves](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_MOUSEMOVE) ++moves;
    return DefWindowProcW(h, m, wp, lp);
  });
  // A 40-pixel glide at 8 pixels a move gives 5 moves.
  ScriptedInput::glideTo(40, 0);
  ScriptedInput::then([] { PostQuitMessage(0); });
  MSG msg;
  while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);
  EXPECT_EQ(moves, 5);  // a move per 8 pixels
  POINT at;
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 40);
}

// A drag far past the screen's edge, up to int's ends, is a hand held at
// the edge: the pointer slides along it and stops in the corner, and the
// moves are those of a drag to the edge, not one per 8 pixels of the way.
TEST_F(WindowSystemTest, DragsFarPastTheScreenStopAtItsEdgeInFewMoves) {
  struct Case {
    const char* name;
    POINT to;
    POINT end;
  };
  // kMost is the largest int, and -kMost - 1 writes the smallest without overflowing.
  constexpr LONG kMost = 2147483647;
  const Case cases[] = {
      {"200,000 pixels right", {200100, 200}, {399, 200}},
      {"2e9 pixels down and right", {2000000000, 2000000000}, {399, 299}},
      {"to int's ends up and left", {-kMost - 1, -kMost - 1}, {0, 0}},
      {"along the bottom edge, far right", {kMost, 299}, {399, 299}},
      {"out at the top, then along it", {300, -2000000000}, {300, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetWindowSystem();
    std::vector<POINT> moves;
    int downs = 0, ups = 0;
    window({0, 0, 400, 300}, 0, 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_MOUSEMOVE) {
        // The LPARAM halves are read as signed shorts, so a negative coordinate would show and
        // fail the range check.
        moves.push_back(POINT{static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lp))),
                              static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lp)))});
      }
      downs += m == WM_LBUTTONDOWN;
      ups += m == WM_LBUTTONUP;
      return DefWindowProcW(h, m, wp, lp);
    });
    ScriptedInput::moveTo(100, 200);
    ScriptedInput::drag(POINT{100, 200}, c.to);
    // The drag queues a fixed number of actions, whatever the distance.
    EXPECT_EQ(ScriptedInput::pending(), 5u);  // what the drag queues: nothing per pixel
    ScriptedInput::then([] { PostQuitMessage(0); });
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().x, c.end.x);
    EXPECT_EQ(moves.back().y, c.end.y);
    // The edge's way at 8 pixels a move, from both axes, and a little.
    EXPECT_LE(moves.size(), (400u + 300u) / 8 + 4);
    for (const POINT& p : moves) {
      EXPECT_TRUE(p.x >= 0 && p.x < 400 && p.y >= 0 && p.y < 300) << p.x << "," << p.y;
    }
  }
}

// Profile integers are stored as strings under HKEY_CURRENT_USER\Profile\<section>, and section
// and key are matched without regard to case.
TEST(ProfileTest, NumbersComeFromTheLeadingDigits) {
  Registry::clear();
  EXPECT_EQ(GetProfileIntA("QVCapture", "ZoomFactor", 0), 0u);
  // When the key is missing, the default is returned.
  EXPECT_EQ(GetProfileIntA("QVCapture", "ZoomFactor", 4), 4u);
  // Leading spaces are skipped and digits are read up to the first non-digit; a minus sign or no
  // digits gives 0, not the default.
  const std::pair<const char*, UINT> cases[] = {{"2", 2}, {" 7x", 7}, {"-3", 0}, {"abc", 0}, {"12", 12}};
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(WriteProfileStringA("QVCapture", "ZoomFactor", text));
    EXPECT_EQ(GetProfileIntA("qvcapture", "zoomfactor", 9), value);
  }
  EXPECT_EQ(Registry::getString(HKEY_CURRENT_USER, u"Profile\\QVCapture", u"ZoomFactor"), u"12");
  // The registry is global, so it is cleared again before other tests run.
  Registry::clear();
}

}  // namespace
}  // namespace win
