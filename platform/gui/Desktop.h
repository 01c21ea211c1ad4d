#pragma once
// The desktop of this headless session: a wallpaper wherever no window
// covers the screen, and windows of other programs (a title bar, a body
// with text, panes that are child windows of their own).  Both paint
// themselves whenever they are uncovered, as on a real desktop, so a
// capture freezes a screen with something on it and its window search
// finds real windows to snap to.  Without a desktop the screen is whatever
// the caller put there (tests fill it themselves).
//
// Program windows belong to another process: the plug-in's own window
// searches pass them by, as they would pass a mail reader or an editor.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/GdiTypes.h"
#include "platform/gui/Pictures.h"

namespace win {

class Desktop {
 public:
  // A pane inside a program window, in the window's own coordinates.
  struct Pane {
    RECT rect;
    COLORREF colour = RGB(255, 255, 255);
    std::u16string text;  // lines split at "\n"
  };
  struct ProgramWindow {
    std::u16string title;
    RECT rect;  // screen pixels, the title bar included
    COLORREF colour = RGB(240, 240, 240);
    std::u16string text;
    std::vector<Pane> panes;
  };

  // The painted default: a gradient wallpaper and four program windows
  // (mail, editor, calculator, photos) laid out for the screen's size.
  static void showDefault();
  // A plain wallpaper, no windows.
  static void showColour(COLORREF colour);
  // The picture as the whole screen (the screen takes its size), no
  // windows.
  static void showPicture(const Picture& picture);
  // After Screen::resize: the default desktop laid out again, a plain one
  // filled again, a picture at the top-left with black beyond it; windows
  // added with addWindow go.
  static void fitScreen();
  // Adds a program window on top of the others; gives its handle.
  static HWND addWindow(const ProgramWindow& window);
  // The program windows still open, in the order they were added (the
  // last on top).
  static std::vector<HWND> windows();
  // No desktop any more: the program windows go, nothing paints the
  // screen.  resetWindowSystem() forgets the desktop too.
  static void clear();
  // Whether a desktop is showing.
  static bool showing();
  // Paints what is waiting to be painted, the desktop first.
  static void paintNow();
};

}  // namespace win
