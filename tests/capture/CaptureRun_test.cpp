// Whole capture runs driven by the scripted user, through the module's
// exports (the built module file, loaded as the plug-in loads it) and
// through the request record.

#include <dlfcn.h>

#include <cstring>
#include <regex>

#include "modules/capture/CQVCaptureImp.h"
#include "modules/capture/CSystemHelper.h"
#include "modules/capture/CaptureTypes.h"
#include "platform/gui/Desktop.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/GdiPlus.h"
#include "platform/gui/PlaySound.h"
#include "platform/gui/Profile.h"
#include "tests/capture/CaptureTestSupport.h"

namespace snapdeck::testing {
namespace {

using namespace win;

using CaptureFn = int (*)(char*, int);
using Capture2Fn = int (*)(int, char*, int);

class Module {
 public:
  Module() : handle_(::dlopen(QV_DIST_DIR "/" QV_SNAPDECK_FILE, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle_) ::dlclose(handle_);
  }
  template <typename Fn>
  Fn get(const char* name) const {
    return handle_ ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
  }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

bool sleptFor(DWORD milliseconds) {
  const auto sleeps = VirtualClock::sleeps();
  return std::find(sleeps.begin(), sleeps.end(), milliseconds) != sleeps.end();
}

std::string run(int flags) {
  CQVCaptureImp request;
  char buffer[261] = {};
  const int copied = request.RunCaptureAndCopyPath(flags, buffer, 260);
  return copied ? std::string(buffer) : std::string();
}

using CaptureRunTest = CaptureTest;

TEST_F(CaptureRunTest, ModuleExportsOnlyItsFunctionsAndGivesThePathOfTheClickedWindow) {
  const Module module;
  ASSERT_TRUE(module) << ::dlerror();
  const auto goCapture2 = module.get<Capture2Fn>("goCapture2");
  ASSERT_TRUE(goCapture2);
  EXPECT_TRUE(module.get<CaptureFn>("goCapture"));
  EXPECT_TRUE(module.get<CaptureFn>("getClipboard"));
  EXPECT_FALSE(module.get<void*>("_ZN8snapdeck11CWinCaptureC1Ev"));  // classes stay hidden

  bool appMinimised = true;
  ScriptedInput::then([&] { appMinimised = IsIconic(app); });
  ScriptedInput::click(150, 40);
  ScriptedInput::key(VK_RETURN);
  char buffer[261];
  std::memset(buffer, 'x', sizeof buffer);
  const int copied = goCapture2(CaptureFlags::NoTipsDialog, buffer, 260);
  const std::string path(buffer);
  EXPECT_EQ(copied, static_cast<int>(path.size()) + 1);
  EXPECT_FALSE(appMinimised);
  EXPECT_TRUE(sleptFor(400));
  const std::string folder = temp_.string() + "/";
  ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
  EXPECT_TRUE(std::regex_match(path.substr(folder.size()), std::regex("QVC[0-9A-F]{4}\\.tmp\\.JPG"))) << path;
  // The application window whole, frame and caption included.
  EXPECT_EQ(identify(path), "160 120 JPEG");
  // The image alone: neither the image of the save on entering the edit
  // phase, which the final save replaced, nor an empty name file stays.
  EXPECT_EQ(files().size(), 1u);
  EXPECT_FALSE(ScriptedInput::ranDry());
}

TEST_F(CaptureRunTest, PlainCaptureAndCaptureWithoutFlagsShowThePrepareDialog) {
  const Module module;
  const auto goCapture = module.get<CaptureFn>("goCapture");
  const auto goCapture2 = module.get<Capture2Fn>("goCapture2");
  ASSERT_TRUE(goCapture && goCapture2);
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    std::u16string caption;
    ScriptedInput::then([&] { caption = GetWindowTextW(GetActiveWindow()); });
    ScriptedInput::key(VK_ESCAPE);
    char buffer[261] = "untouched";
    EXPECT_EQ(call == 0 ? goCapture(buffer, 260) : goCapture2(0, buffer, 260), 0);
    EXPECT_EQ(caption, u"准备截屏");
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_FALSE(ScriptedInput::ranDry());
  }
}

TEST_F(CaptureRunTest, PathThatDoesNotFitTheBufferGivesNothing) {
  const Module module;
  const auto goCapture2 = module.get<Capture2Fn>("goCapture2");
  ASSERT_TRUE(goCapture2);
  ScriptedInput::click(150, 40);
  ScriptedInput::key(VK_RETURN);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(goCapture2(CaptureFlags::NoTipsDialog, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, 'x'));
}

TEST_F(CaptureRunTest, CopyingThePathNeedsRoomForItsZeroByte) {
  CQVCaptureImp request;
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(request.CopyCapturePath(buffer, 16), 0);
  EXPECT_EQ(buffer[0], 'x');
  request.outputPath = "/tmp/a.JPG";  // 10 bytes
  const std::pair<int, int> cases[] = {{10, 0}, {11, 11}, {16, 11}, {0, 0}, {-1, 0}};
  for (const auto& [size, expected] : cases) {
    SCOPED_TRACE(size);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(request.CopyCapturePath(buffer, size), expected);
    EXPECT_EQ(std::string(buffer, expected ? 10 : 1), expected ? "/tmp/a.JPG" : "x");
  }
}

TEST_F(CaptureRunTest, ClosingThePrepareDialogCancelsAndShowsTheCallersWindowsAgain) {
  WindowTable::Spec spec;
  spec.style = WS_VISIBLE | WS_MAXIMIZE;
  spec.threadId = 4242;  // another program's window in front
  spec.screenRect = RECT{0, 0, kWidth, kHeight};
  const HWND other = CreateWindowW(std::move(spec));
  SetForegroundWindow(other);
  ASSERT_EQ(GetActiveWindow(), app);
  bool bothMinimised = false;
  bool dialogOnTop = false;
  ScriptedInput::then([&] {
    bothMinimised = IsIconic(app) && IsIconic(other);
    const HWND dialog = GetActiveWindow();
    dialogOnTop = GetWindowTextW(dialog) == u"准备截屏" &&
                  (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  });
  ScriptedInput::key(VK_RETURN);  // Enter does nothing here
  ScriptedInput::closeActiveWindow();
  EXPECT_EQ(run(0), "");
  EXPECT_TRUE(bothMinimised);
  EXPECT_TRUE(dialogOnTop);
  EXPECT_TRUE(sleptFor(400));
  EXPECT_FALSE(IsIconic(app));
  EXPECT_FALSE(IsIconic(other));
  WINDOWPLACEMENT placement;
  GetWindowPlacement(other, &placement);
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  GetWindowPlacement(app, &placement);
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_FALSE(ScriptedInput::ranDry());
  EXPECT_TRUE(files().empty());
}

TEST_F(CaptureRunTest, StartButtonThenARegionDraggedUpAndLeft) {
  ScriptedInput::then([] {
    RECT button{};
    GetWindowRect(GetDlgItem(GetActiveWindow(), 204), &button);
    ScriptedInput::click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ScriptedInput::drag(POINT{250, 200}, POINT{50, 60});
    ScriptedInput::key(VK_RETURN);
  });
  const std::string path = run(0);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), "200 140 JPEG");
}

TEST_F(CaptureRunTest, ClickWithoutMovingTakesTheHoveredWindow) {
  struct Case {
    const char* name;
    POINT at;
    const char* size;
    POINT sample;        // a point of the image away from the size label
    const char* colour;  // its colour
  };
  const Case cases[] = {
      {"child inside the application", {80, 80}, "60 40 JPEG", {10, 30}, "255,0,0"},
      {"application", {150, 40}, "160 120 JPEG", {150, 110}, "0,0,255"},
      {"no window: the whole screen", {600, 400}, "640 480 JPEG", {600, 300}, "128,128,128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paintDesktop();
    ScriptedInput::click(c.at.x, c.at.y);
    ScriptedInput::key(VK_RETURN);
    const std::string path = run(CaptureFlags::NoTipsDialog);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(identify(path), c.size);
    // JPEG rounds colours a little.
    const std::string colour = pixelOf(path, c.sample.x, c.sample.y);
    int r = 0, g = 0, b = 0;
    std::sscanf(colour.c_str(), "%d,%d,%d", &r, &g, &b);
    int er = 0, eg = 0, eb = 0;
    std::sscanf(c.colour, "%d,%d,%d", &er, &eg, &eb);
    EXPECT_NEAR(r, er, 80) << colour;
    EXPECT_NEAR(g, eg, 80) << colour;
    EXPECT_NEAR(b, eb, 80) << colour;
  }
}

TEST_F(CaptureRunTest, EscInTheEditPhaseGoesBackAndASecondEscCancels) {
  bool toolbarHidden = false, magnifierShown = false;
  ScriptedInput::click(150, 40);
  ScriptedInput::key(VK_ESCAPE);
  ScriptedInput::then([&] {
    for (const HWND owned : ownedBy(overlay())) {
      if (GetWindowTextW(owned) == u"编辑") toolbarHidden = !IsWindowVisible(owned);
      if (GetDlgItem(owned, 1001)) magnifierShown = IsWindowVisible(owned);
    }
  });
  ScriptedInput::key(VK_ESCAPE);
  EXPECT_EQ(run(CaptureFlags::NoTipsDialog), "");
  EXPECT_TRUE(toolbarHidden);
  EXPECT_TRUE(magnifierShown);
  EXPECT_FALSE(ScriptedInput::ranDry());
  // The image saved on entering the edit phase stays on disk.
  const auto names = files();
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".JPG"); }), 1);
}

TEST_F(CaptureRunTest, RightClickInTheSelectionPhaseCancels) {
  ScriptedInput::rightClick(150, 40);
  EXPECT_EQ(run(CaptureFlags::NoTipsDialog), "");
  EXPECT_FALSE(ScriptedInput::ranDry());
  EXPECT_TRUE(files().empty());
}

TEST_F(CaptureRunTest, DraggingTheLeftEdgePastTheRightEdgeNormalisesAndGrabsAgain) {
  SoundLog::reset();
  ScriptedInput::click(150, 40);  // the application: (40, 30, 200, 150)
  ScriptedInput::drag(POINT{39, 90}, POINT{250, 90});
  ScriptedInput::key(VK_RETURN);
  const std::string path = run(CaptureFlags::NoTipsDialog);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), "50 120 JPEG");
  // The shutter sounded once, on entering the edit phase.
  const auto played = SoundLog::played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].resource, 213);
  EXPECT_EQ(played[0].flags, SND_RESOURCE | SND_ASYNC);
  const auto names = files();
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".JPG"); }), 1);
}

// Only the current selection, saved, is handed out: a handle dragged onto
// the opposite edge leaves nothing to grab, so finishing is refused and
// the image of the earlier selection stays the run's file.
TEST_F(CaptureRunTest, ZeroWidthSelectionCannotFinish) {
  bool overlayStayed = false;
  std::vector<std::string> between;
  ScriptedInput::click(150, 40);                      // the application: (40, 30, 200, 150)
  ScriptedInput::drag(POINT{39, 90}, POINT{200, 90});  // the left edge onto the right one
  ScriptedInput::key(VK_RETURN);
  ScriptedInput::then([&] {
    overlayStayed = overlay() != 0;
    between = files();
  });
  ScriptedInput::key(VK_ESCAPE);
  ScriptedInput::key(VK_ESCAPE);
  EXPECT_EQ(run(CaptureFlags::NoTipsDialog), "");
  EXPECT_TRUE(overlayStayed);
  EXPECT_FALSE(ScriptedInput::ranDry());
  // The first image, of the whole application window, is still there.
  std::vector<std::string> images;
  std::copy_if(between.begin(), between.end(), std::back_inserter(images),
               [](const std::string& n) { return n.ends_with(".JPG"); });
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(identify((temp_ / images[0]).string()), "160 120 JPEG");
}

// After a good first save, a handle drag whose new image cannot be written
// (the JPEG encoder made to fail) keeps the earlier image and refuses to
// finish; PNG then saves the selection as it is and the run finishes.
TEST_F(CaptureRunTest, SelectionFinishesOnlyOnceItsImageIsWritten) {
  std::vector<std::string> kept;
  std::string label;
  bool overlayStayed = false;
  ScriptedInput::drag(POINT{300, 200}, POINT{400, 250});  // the first image, 100 by 50
  ScriptedInput::then([] { Gdiplus::FailSavesWith(u"image/jpeg"); });
  ScriptedInput::drag(POINT{401, 251}, POINT{450, 280});  // the bottom-right corner
  ScriptedInput::key(VK_RETURN);
  ScriptedInput::then([&] {
    for (const std::string& name : files()) {
      if (name.ends_with(".JPG")) kept.push_back(identify((temp_ / name).string()));
    }
    overlayStayed = overlay() != 0;
    for (const HWND owned : ownedBy(overlay())) {
      if (GetWindowTextW(owned) != u"编辑") continue;
      label = GetWindowTextA(FindControl(owned, 32791));
      // PNG from the format list, as the user picks it.
      RECT list{};
      GetWindowRect(FindControl(owned, 32790), &list);
      ScriptedInput::click((list.left + list.right) / 2, (list.top + list.bottom) / 2);
      ScriptedInput::key(VK_END);
      ScriptedInput::key(VK_RETURN);
      ScriptedInput::key(VK_RETURN);
    }
  });
  const std::string path = run(CaptureFlags::NoTipsDialog);
  Gdiplus::FailSavesWith(u"");
  EXPECT_TRUE(overlayStayed);
  auto images = [](const std::vector<std::string>& names, const char* end) {
    std::vector<std::string> found;
    std::copy_if(names.begin(), names.end(), std::back_inserter(found),
                 [end](const std::string& n) { return n.ends_with(end); });
    return found;
  };
  EXPECT_EQ(kept, std::vector<std::string>{"100 50 JPEG"});  // the earlier image, still there
  EXPECT_EQ(label, "    图片大小：(150,80)");  // the new size, without a file
  ASSERT_TRUE(path.ends_with(".tmp.PNG")) << path;
  EXPECT_EQ(identify(path), "150 80 PNG");
  EXPECT_TRUE(images(files(), ".JPG").empty());
}

// On the painted desktop a click takes the pane of another program's
// window under the cursor, and once the overlay has gone the desktop
// paints itself back as it was.
TEST_F(CaptureRunTest, PaneOfAProgramOnTheDesktopIsSnappedTo) {
  DestroyWindow(app);
  Screen::resize(1024, 768);
  Desktop::showDefault();
  HWND editor = 0;
  EnumWindows([](HWND w, LPARAM data) -> BOOL {
    if (GetWindowTextW(w) == u"notes.txt - Editor") *reinterpret_cast<HWND*>(data) = w;
    return 1;
  }, reinterpret_cast<LPARAM>(&editor));
  ASSERT_NE(editor, 0u);
  RECT pane{};
  EnumChildWindows(editor, [](HWND w, LPARAM data) -> BOOL {
    GetWindowRect(w, reinterpret_cast<RECT*>(data));
    return 0;  // the first: the text area
  }, reinterpret_cast<LPARAM>(&pane));
  const std::vector<std::uint32_t> before = Screen::pixels();
  ScriptedInput::click((pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2);
  ScriptedInput::key(VK_RETURN);
  const std::string path = run(CaptureFlags::NoTipsDialog);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(identify(path), std::to_string(pane.right - pane.left) + " " + std::to_string(pane.bottom - pane.top) +
                                " JPEG");
  Desktop::paintNow();
  EXPECT_EQ(Screen::pixels(), before);
  Desktop::clear();
}

// The pointer stops at the screen's edge: a drag that overshoots ends
// there rather than being lost off the screen, however far it goes.
TEST_F(CaptureRunTest, DragPastTheScreenEdgeEndsAtTheEdge) {
  struct Case {
    POINT to;
    const char* size;
  };
  const Case cases[] = {
      {{900, 700}, "339 279 JPEG"},
      {{300 + 200000, 250}, "339 50 JPEG"},
      {{2000000000, 2000000000}, "339 279 JPEG"},
      {{-2000000000, 100}, "300 100 JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.to.x) + "," + std::to_string(c.to.y));
    ScriptedInput::drag(POINT{300, 200}, c.to);
    ScriptedInput::key(VK_RETURN);
    const std::string path = run(CaptureFlags::NoTipsDialog);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(identify(path), c.size);
  }
}

// On a screen too small for the magnifier to keep clear of the cursor it
// sits under it at times; the mouse goes through it to the overlay, so the
// region dragged is the one captured, down to the smallest screen the
// page host offers.
TEST_F(CaptureRunTest, SmallScreensCaptureTheDraggedRegion) {
  struct Case {
    int side;
    POINT from, to;
    const char* size;
  };
  const Case cases[] = {
      {100, {16, 16}, {84, 84}, "68 68 JPEG"},
      {100, {99, 99}, {0, 0}, "99 99 JPEG"},
      {200, {33, 33}, {167, 167}, "134 134 JPEG"},
      {300, {50, 50}, {245, 245}, "195 195 JPEG"},
      {300, {150, 20}, {290, 160}, "140 140 JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " from " + std::to_string(c.from.x) + "," + std::to_string(c.from.y));
    Screen::resize(c.side, c.side);
    Screen::fill(0x00808080);
    ScriptedInput::drag(c.from, c.to);
    ScriptedInput::key(VK_RETURN);
    const std::string path = run(CaptureFlags::NoTipsDialog);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(identify(path), c.size);
    EXPECT_FALSE(ScriptedInput::ranDry());
  }
}

TEST_F(CaptureRunTest, CursorKeysMoveOnePixelOrTenWithShift) {
  std::vector<POINT> seen;
  auto record = [&seen] {
    POINT p{};
    GetCursorPos(&p);
    seen.push_back(p);
  };
  ScriptedInput::glideTo(100, 100);
  ScriptedInput::keyDown(VK_SHIFT);
  ScriptedInput::key(VK_RIGHT);
  ScriptedInput::key(VK_DOWN);
  ScriptedInput::keyUp(VK_SHIFT);
  ScriptedInput::then(record);
  ScriptedInput::key(VK_LEFT);
  ScriptedInput::key(VK_UP);
  ScriptedInput::then(record);
  ScriptedInput::key(VK_ESCAPE);
  EXPECT_EQ(run(CaptureFlags::NoTipsDialog), "");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].x, 110);
  EXPECT_EQ(seen[0].y, 110);
  EXPECT_EQ(seen[1].x, 109);
  EXPECT_EQ(seen[1].y, 109);
}

TEST_F(CaptureRunTest, ToolbarOfASelectionAtTheBottomSitsOnTheScreensBottomEdge) {
  RECT bar{};
  ScriptedInput::drag(POINT{10, 300}, POINT{300, 479});
  ScriptedInput::then([&] {
    for (const HWND owned : ownedBy(overlay())) {
      if (GetWindowTextW(owned) == u"编辑") GetWindowRect(owned, &bar);
    }
  });
  ScriptedInput::key(VK_ESCAPE);
  ScriptedInput::key(VK_ESCAPE);
  run(CaptureFlags::NoTipsDialog);
  const int height = bar.bottom - bar.top;
  ASSERT_GT(height, 0);
  EXPECT_EQ(bar.top, kHeight - height - 1);
  EXPECT_EQ(bar.left, 15);
}

TEST_F(CaptureRunTest, BusyFlagIsSetOnlyWhileTheOverlayIsUp) {
  int during = -1;
  ScriptedInput::then([&] { during = sharedSysHelp()->busy; });
  ScriptedInput::key(VK_ESCAPE);
  run(CaptureFlags::NoTipsDialog);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(sharedSysHelp()->busy, 0);
}

TEST_F(CaptureRunTest, MagnificationSurvivesIntoTheNextRun) {
  auto caption = [](std::u16string* out) {
    ScriptedInput::then([out] {
      for (const HWND owned : ownedBy(overlay())) {
        if (GetDlgItem(owned, 1004)) *out = GetWindowTextW(GetDlgItem(owned, 1004));
      }
    });
  };
  std::u16string first, second;
  caption(&first);
  ScriptedInput::key(VK_ADD);
  ScriptedInput::key(VK_OEM_PLUS);
  ScriptedInput::key(VK_ESCAPE);
  run(CaptureFlags::NoTipsDialog);
  EXPECT_EQ(first, u"1:2");
  EXPECT_EQ(GetProfileIntA("QVCapture", "ZoomFactor", -1), 2u);
  caption(&second);
  ScriptedInput::key(VK_ESCAPE);
  run(CaptureFlags::NoTipsDialog);
  EXPECT_EQ(second, u"1:4");
}

}  // namespace
}  // namespace snapdeck::testing
