#pragma once
// A small desktop for capture runs: a 640 by 480 screen (room for the
// magnifier to keep away from the cursor) with a painted
// background and two application windows, a private temporary folder, an
// empty registry, and the window system and scripted user reset.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/Input.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "platform/win/Registry.h"
#include "tests/support/Command.h"

namespace snapdeck::testing {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
// An application window and a child inside it, drawn on the screen.
inline constexpr win::RECT kAppRect{40, 30, 200, 150};
inline constexpr win::RECT kChildRect{60, 60, 120, 100};
inline constexpr win::COLORREF kAppColour = 0x00FF0000;    // blue
inline constexpr win::COLORREF kChildColour = 0x000000FF;  // red

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::resetWindowSystem();
    win::Screen::resize(kWidth, kHeight);
    win::Registry::clear();
    temp_ = std::filesystem::temp_directory_path() /
            ("capture-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(temp_);
    std::filesystem::create_directories(temp_);
    oldTemp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // Suites run side by side in several processes: each keeps its own
    // shared record (read once, at its first use in the process).
    static const std::string record = "/snapdeck-test." + std::to_string(::getpid());
    if (::setenv("SNAPDECK_SYSHELP", record.c_str(), 0) == 0 && !removeAtExit_) {
      removeAtExit_ = true;
      std::atexit([] { ::shm_unlink(std::getenv("SNAPDECK_SYSHELP")); });
    }
    ::setenv("TMPDIR", temp_.c_str(), 1);
    app = makeWindow(kAppRect, 0);
    child = makeWindow(kChildRect, app);
    paintDesktop();
    win::SetActiveWindow(app);
  }

  void TearDown() override {
    if (oldTemp_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", oldTemp_.c_str(), 1);
    }
    std::filesystem::remove_all(temp_);
    win::resetWindowSystem();
    win::Screen::resize(1920, 1080);
    win::Registry::clear();
  }

public:
  // The applications paint themselves again (after an overlay went away).
  static void paintDesktop() {
    win::Screen::fill(0x00808080);
    win::Screen::fillRect(kAppRect, kAppColour);
    win::Screen::fillRect(kChildRect, kChildColour);
  }

  static win::HWND makeWindow(win::RECT rect, win::HWND parent) {
    win::WindowTable::Spec spec;
    spec.parent = parent;
    spec.style = win::WS_VISIBLE | (parent ? win::WS_CHILD : win::WS_CAPTION);
    spec.screenRect = rect;
    return win::CreateWindowW(std::move(spec));
  }

  // The files the runs left in the temporary folder, by name.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // ImageMagick's view of an image file: "<width> <height> <format>".
  static std::string identify(const std::string& path) {
    const std::string command = "identify -format '%w %h %m' '" + path + "' 2>/dev/null";
    return qvtest::runCommand(command);
  }

  // The colour of one pixel of an image, read by ImageMagick: "r,g,b".
  static std::string pixelOf(const std::string& path, int x, int y) {
    const std::string command = "convert '" + path + "' -format '%[fx:int(255*u.p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}.r)],%[fx:int(255*u.p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}.g)],%[fx:int(255*u.p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}.b)]' info: 2>/dev/null";
    return qvtest::runCommand(command);
  }

  // The overlay of a run under way: the full-screen topmost dialog.
  static win::HWND overlay() {
    win::HWND found = 0;
    win::EnumWindows([](win::HWND w, win::LPARAM data) -> win::BOOL {
      win::RECT r{};
      win::GetWindowRect(w, &r);
      if (win::IsWindowVisible(w) && r == win::RECT{0, 0, win::Screen::width(), win::Screen::height()}) {
        *reinterpret_cast<win::HWND*>(data) = w;
        return 0;
      }
      return 1;
    }, reinterpret_cast<win::LPARAM>(&found));
    return found;
  }

  // A top-level window owned by `owner` (the magnifier, the toolbar).
  static std::vector<win::HWND> ownedBy(win::HWND owner) {
    struct Walk {
      win::HWND owner;
      std::vector<win::HWND> found;
    } walk{owner, {}};
    win::EnumWindows([](win::HWND w, win::LPARAM data) -> win::BOOL {
      auto* walk = reinterpret_cast<Walk*>(data);
      if (win::GetWindow(w, win::GW_OWNER) == walk->owner) walk->found.push_back(w);
      return 1;
    }, reinterpret_cast<win::LPARAM>(&walk));
    return walk.found;
  }

protected:
  static inline bool removeAtExit_ = false;
  std::filesystem::path temp_;
  std::string oldTemp_;
  win::HWND app = 0;
  win::HWND child = 0;
};

}  // namespace snapdeck::testing
