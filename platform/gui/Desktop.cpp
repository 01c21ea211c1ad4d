#include "platform/gui/Desktop.h"

#include <algorithm>
#include <iterator>

#include <unistd.h>
#include <utf8.h>

#include "platform/gui/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Internal.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Text.h"
#include "platform/gui/Window.h"
#include "platform/gui/internal/ControlParts.h"
#include "platform/win/WindowStore.h"

namespace win {
namespace {

// Height of every painted title bar; panes are placed below it.
constexpr int kTitleHeight = 22;
constexpr COLORREF kTitleColour = RGB(0, 84, 153);
constexpr COLORREF kFrameColour = RGB(60, 60, 60);

// None means the desktop window is not taken over and nothing is painted.
enum class Mode { None, Default, Colour, Picture };

// What the desktop shows.  Used on the thread that runs the windows.
struct State {
  Mode mode = Mode::None;
  COLORREF colour = 0;
  Picture picture;
  std::vector<HWND> windows;
  UniqueDC wallpaperDc;
  UniqueBitmap wallpaper;
  // The bitmap the memory DC held first, put back before the DC and wallpaper are released.
  HGDIOBJ oldBitmap = nullptr;
  UniqueFont textFont;
  UniqueFont titleFont;
};

State& state() {
  // Built on first use and kept for the life of the process.
  static State s;
  return s;
}

HFONT font(bool bold) {
  State& s = state();
  UniqueFont& slot = bold ? s.titleFont : s.textFont;
  // Each weight's font is made once and cached in State; the negative height asks for an 11-pixel
  // character height.
  if (!slot) {
    LOGFONTA log{};
    log.lfHeight = -11;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    // The copy leaves the last byte of the value-initialised face name zero, so it stays
    // terminated.
    std::string("MS Shell Dlg").copy(log.lfFaceName, sizeof log.lfFaceName - 1);
    slot.reset(CreateFontIndirectA(&log));
  }
  return slot.get();
}

using controls::fill;
using controls::PaintScope;

void frame(HDC dc, const RECT& r, COLORREF colour) { controls::frame(dc, r, colour, colour); }

void text(HDC dc, const std::u16string& content, RECT rect, COLORREF colour, bool bold, UINT format) {
  std::string narrow;
  utf8::unchecked::utf16to8(content.begin(), content.end(), std::back_inserter(narrow));
  const SelectGuard select(dc, font(bold));
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, narrow.c_str(), static_cast<int>(narrow.size()), &rect, format);
}

// Dark text on light panes, light text on dark ones.
COLORREF inkFor(COLORREF background) {
  // Weights 3, 6 and 1 sum to 10, so the threshold is a mid grey: RGB(245, 245, 245) scores 2450
  // and gets dark ink, and RGB(50, 50, 55) scores 505 and gets light ink.
  const int light = GetRValue(background) * 3 + GetGValue(background) * 6 + GetBValue(background);
  return light > 128 * 10 ? RGB(20, 20, 20) : RGB(240, 240, 240);
}

// ---- the wallpaper, painted by the desktop window ----

// The default wallpaper's colour on row y of a screen `height` high: dark
// blue, darker towards the bottom.
COLORREF gradientColour(int y, int height) {
  // t runs from 0 at the top row to 255 at the bottom; on a 1080-row screen row 0 is RGB(40, 100,
  // 150) and row 1079 is RGB(10, 40, 70), and a screen of one row or less uses the top colour.
  const int t = height > 1 ? y * 255 / (height - 1) : 0;
  return RGB(40 - 30 * t / 255, 100 - 60 * t / 255, 150 - 80 * t / 255);
}

// Plain and gradient wallpapers are drawn where they are uncovered, in runs
// of rows of one colour: a full-screen bitmap for them would cost the host
// two screens of memory touched at every start.
void paintGradient(HDC dc, const RECT& r) {
  const int height = Screen::height();
  int top = r.top;
  while (top < r.bottom) {
    const COLORREF colour = gradientColour(top, height);
    int bottom = top + 1;
    while (bottom < r.bottom && gradientColour(bottom, height) == colour) ++bottom;
    fill(dc, RECT{r.left, top, r.right, bottom}, colour);
    top = bottom;
  }
}

void paintWallpaper() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(GetDesktopWindow(), &paint);
  // Only the area to repaint is drawn, in the same screen coordinates the wallpaper bitmap uses.
  const RECT& r = paint.rcPaint;
  if (dc) {
    switch (state().mode) {
      case Mode::Default: paintGradient(dc, r); break;
      case Mode::Colour: fill(dc, r, state().colour); break;
      case Mode::Picture:
        if (state().wallpaperDc) {
          BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, state().wallpaperDc.get(), r.left, r.top,
                 SRCCOPY);
        }
        break;
      case Mode::None: break;
    }
  }
  // EndPaint is reached even when BeginPaint gave no DC.
  EndPaint(GetDesktopWindow(), &paint);
}

void setWallpaper(const Picture& picture) {
  State& s = state();
  // The old bitmap goes back into the DC before either is released.
  if (s.wallpaperDc && s.oldBitmap) SelectObject(s.wallpaperDc.get(), s.oldBitmap);
  s.wallpaperDc.reset();
  s.oldBitmap = nullptr;
  s.wallpaper.reset();
  // An empty picture leaves no wallpaper DC, so Picture mode then paints nothing.
  if (picture.pixels.empty()) return;
  s.wallpaper.reset(CreateBitmapFromPixels(picture.width, picture.height, picture.pixels.data()));
  s.wallpaperDc.reset(CreateCompatibleDC(nullptr));
  s.oldBitmap = SelectObject(s.wallpaperDc.get(), asObject(s.wallpaper.get()));
}

// The desktop window paints the wallpaper from now on, on this thread.
void takeOverDesktop() {
  {
    auto& store = detail::windowStore();
    // The store's lock covers reading and changing the desktop record.
    const std::lock_guard lock(store.mutex);
    detail::WindowRecord* desktop = store.find(detail::kDesktop);
    desktop->spec.threadId = GetCurrentThreadId();
    desktop->spec.proc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_PAINT) {
        paintWallpaper();
        return 0;
      }
      // Returning 1 tells callers the background is handled, so nothing is erased before WM_PAINT
      // draws the wallpaper.
      if (message == WM_ERASEBKGND) return 1;
      return DefWindowProcW(window, message, wParam, lParam);
    };
  }
  // Runs after the locked block ends, so the store's lock is released before the repaint request.
  InvalidateRect(GetDesktopWindow(), nullptr, 1);
}

void giveBackDesktop() {
  auto& store = detail::windowStore();
  const std::lock_guard lock(store.mutex);
  detail::WindowRecord* desktop = store.find(detail::kDesktop);
  desktop->spec.proc = nullptr;
  // With the procedure cleared, showing() reports false.
  desktop->update.reset();
}

// The picture at the top-left of a black one of the given size, cut off
// where it is larger.
Picture atTopLeft(const Picture& picture, int width, int height) {
  // The new picture starts zero-filled, so uncovered pixels are black.
  Picture placed{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  const int columns = std::min(width, picture.width);
  // For an 800x600 picture on a 1024x768 screen, rows 0 to 599 each get 800 pixels; on 640x480,
  // the first 640 pixels of the first 480 rows.
  for (int y = 0; y < std::min(height, picture.height); ++y) {
    std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width, columns,
                placed.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
  }
  return placed;
}

// ---- program windows ----

void paintPane(HWND window, const Desktop::Pane& pane) {
  const PaintScope paint(window);
  if (!paint.dc()) return;
  RECT client = paint.client();
  fill(paint.dc(), client, pane.colour);
  frame(paint.dc(), client, RGB(160, 160, 160));
  // Text sits 4 pixels in from the sides and 3 from top and bottom.
  InflateRect(&client, -4, -3);
  text(paint.dc(), pane.text, client, inkFor(pane.colour), false, DT_NOPREFIX | DT_WORDBREAK);
}

void paintWindow(HWND window, const Desktop::ProgramWindow& program) {
  const PaintScope paint(window);
  const HDC dc = paint.dc();
  if (!dc) return;
  const RECT& client = paint.client();
  fill(dc, client, program.colour);
  fill(dc, RECT{0, 0, client.right, kTitleHeight}, kTitleColour);
  text(dc, program.title, RECT{8, 0, client.right - 8, kTitleHeight}, RGB(255, 255, 255), true,
       DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The caption's buttons: minimise, maximise, close.
  for (int i = 0; i < 3; ++i) {
    // Three 18-pixel boxes 22 pixels apart end 4 pixels from the right: right-66, right-44 and
    // right-22, with the third drawn red.
    const RECT box{client.right - 22 * (3 - i), 4, client.right - 22 * (3 - i) + 18, kTitleHeight - 4};
    fill(dc, box, i == 2 ? RGB(200, 50, 50) : RGB(70, 120, 180));
  }
  text(dc, program.text, RECT{8, kTitleHeight + 6, client.right - 8, client.bottom - 4}, inkFor(program.colour), false,
       DT_NOPREFIX | DT_WORDBREAK);
  frame(dc, client, kFrameColour);
}

WindowTable::Spec programSpec(HWND parent, RECT rect, std::u16string text) {
  WindowTable::Spec spec;
  spec.parent = parent;
  spec.className = parent ? u"ProgramPane" : u"ProgramWindow";
  spec.style = WS_VISIBLE | (parent ? WS_CHILD : WS_POPUP | WS_CAPTION | WS_SYSMENU);
  // Windows of another program.
  spec.processId = static_cast<DWORD>(::getpid()) + 1;
  spec.screenRect = rect;
  spec.text = std::move(text);
  return spec;
}

HWND makeWindow(const Desktop::ProgramWindow& program) {
  WindowTable::Spec spec = programSpec(0, program.rect, program.title);
  // The lambda holds its own copy of the program, so painting still works after the caller's
  // object is gone.
  spec.proc = [program](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    paintWindow(window, program);
    return 0;
  };
  const HWND window = CreateWindowW(std::move(spec));
  // If the top-level window fails no panes are made; a failed pane is skipped.
  if (!window) return 0;
  for (const Desktop::Pane& pane : program.panes) {
    RECT rect = pane.rect;
    // Pane rectangles are relative to the window, so they are moved to screen coordinates.
    OffsetRect(&rect, program.rect.left, program.rect.top);
    WindowTable::Spec child = programSpec(window, rect, pane.text);
    child.proc = [pane](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message != WM_PAINT) return DefWindowProcW(w, message, wParam, lParam);
      paintPane(w, pane);
      return 0;
    };
    CreateWindowW(std::move(child));
  }
  return window;
}

// ---- the default desktop ----

RECT part(int width, int height, double left, double top, double right, double bottom) {
  // Fractions of the screen, truncated: 0.04 of 1920 pixels is 76.
  return RECT{static_cast<LONG>(width * left), static_cast<LONG>(height * top), static_cast<LONG>(width * right),
              static_cast<LONG>(height * bottom)};
}

// A pane of the window's body: fractions of its width and of the height
// below the title bar.
Desktop::Pane pane(const RECT& window, double left, double top, double right, double bottom, COLORREF colour,
                   std::u16string text) {
  // Each pane is inset 2 pixels on every side, so neighbouring panes show a 4-pixel gap.
  const int w = window.right - window.left, h = window.bottom - window.top - kTitleHeight;
  return Desktop::Pane{RECT{static_cast<LONG>(w * left) + 2, kTitleHeight + static_cast<LONG>(h * top) + 2,
                            static_cast<LONG>(w * right) - 2, kTitleHeight + static_cast<LONG>(h * bottom) - 2},
                       colour, std::move(text)};
}

std::vector<Desktop::ProgramWindow> defaultWindows(int width, int height) {
  std::vector<Desktop::ProgramWindow> windows;
  Desktop::ProgramWindow mail{u"Inbox - Mail", part(width, height, 0.04, 0.05, 0.56, 0.62), RGB(245, 245, 245), u"", {}};
  mail.panes = {
      pane(mail.rect, 0.0, 0.0, 0.28, 1.0, RGB(226, 234, 246), u"Inbox (3)\nSent\nDrafts\nArchive\nJunk"),
      pane(mail.rect, 0.28, 0.0, 1.0, 0.45, RGB(255, 255, 255),
           u"Ana Ruiz     Quarterly figures\nBen Okafor   Lunch on Friday?\nIT desk      Password expiry\n"
           u"Chloe Martin Photos from the trip"),
      pane(mail.rect, 0.28, 0.45, 1.0, 1.0, RGB(252, 250, 238),
           u"Hi all,\n\nplease find the quarterly figures attached. The Cologne office grew by 12 percent.\n\nAna"),
  };
  windows.push_back(mail);
  Desktop::ProgramWindow photos{u"Photos - trip", part(width, height, 0.08, 0.66, 0.45, 0.95), RGB(30, 30, 30),
                                u"", {}};
  photos.panes = {
      pane(photos.rect, 0.02, 0.04, 0.98, 0.55, RGB(135, 206, 235), u""),
      pane(photos.rect, 0.02, 0.55, 0.98, 0.96, RGB(34, 139, 34), u""),
      pane(photos.rect, 0.70, 0.10, 0.85, 0.35, RGB(255, 215, 0), u""),
  };
  windows.push_back(photos);
  Desktop::ProgramWindow editor{u"notes.txt - Editor", part(width, height, 0.50, 0.10, 0.95, 0.50), RGB(240, 240, 240),
                                u"", {}};
  editor.panes = {
      pane(editor.rect, 0.0, 0.0, 1.0, 0.9, RGB(255, 255, 255),
           u"Things to do\n- send the figures to Ben\n- book the meeting room\n- renew the parking permit"),
      pane(editor.rect, 0.0, 0.9, 1.0, 1.0, RGB(220, 220, 220), u"Line 4, Column 28"),
  };
  windows.push_back(editor);
  Desktop::ProgramWindow calculator{u"Calculator", part(width, height, 0.62, 0.55, 0.82, 0.93), RGB(50, 50, 55), u"",
                                    {}};
  calculator.panes.push_back(pane(calculator.rect, 0.05, 0.03, 0.95, 0.2, RGB(200, 220, 200), u"1234.5"));
  const char16_t* keys[] = {u"7", u"8", u"9", u"/", u"4", u"5", u"6", u"*", u"1", u"2", u"3", u"-", u"0", u".", u"=", u"+"};
  for (int i = 0; i < 16; ++i) {
    // Key i sits in column i % 4 and row i / 4; key 7 has left 0.725 and top 0.43, and the
    // right-hand column is orange.
    const double left = 0.05 + 0.225 * (i % 4), top = 0.24 + 0.19 * (i / 4);
    calculator.panes.push_back(pane(calculator.rect, left, top, left + 0.2, top + 0.17,
                                    i % 4 == 3 ? RGB(255, 160, 60) : RGB(90, 90, 95), keys[i]));
  }
  windows.push_back(calculator);
  return windows;
}

void removeWindows() {
  for (const HWND window : state().windows) {
    // Windows already gone are skipped, and the list is emptied either way.
    if (IsWindow(window)) DestroyWindow(window);
  }
  state().windows.clear();
}

// `wallpaper` only for a picture; the others are drawn as they are uncovered.
void show(Mode mode, const Picture& wallpaper = {}) {
  // Old windows go first, then the mode is set before the desktop is taken over, so its first
  // paint sees the new mode and wallpaper.
  removeWindows();
  state().mode = mode;
  setWallpaper(wallpaper);
  takeOverDesktop();
}

}  // namespace

void Desktop::showDefault() {
  // The size is read first so the default windows fit the current screen; they are rebuilt on
  // every call.
  const int width = Screen::width(), height = Screen::height();
  show(Mode::Default);
  for (const ProgramWindow& window : defaultWindows(width, height)) addWindow(window);
  paintNow();
}

void Desktop::showColour(COLORREF colour) {
  state().colour = colour;
  show(Mode::Colour);
  paintNow();
}

void Desktop::fitScreen() {
  if (!showing()) return;
  if (state().mode == Mode::Default) showDefault();
  // showDefault leaves the mode at Default, so at most one branch runs per call.
  if (state().mode == Mode::Colour) showColour(state().colour);
  if (state().mode == Mode::Picture) {
    // The stored original picture is placed again, padded or cut, at the screen's current size.
    show(Mode::Picture, atTopLeft(state().picture, Screen::width(), Screen::height()));
    paintNow();
  }
}

void Desktop::showPicture(const Picture& picture) {
  // The screen takes the picture's size first, so it is shown whole.
  Screen::resize(picture.width, picture.height);
  state().picture = picture;
  show(Mode::Picture, picture);
  paintNow();
}

HWND Desktop::addWindow(const ProgramWindow& window) {
  const HWND made = makeWindow(window);
  if (made) state().windows.push_back(made);
  return made;
}

std::vector<HWND> Desktop::windows() {
  std::vector<HWND> open;
  // Only windows that still exist are returned; the stored list is not changed.
  std::copy_if(state().windows.begin(), state().windows.end(), std::back_inserter(open),
               [](HWND window) { return IsWindow(window) != 0; });
  return open;
}

void Desktop::clear() {
  removeWindows();
  state().mode = Mode::None;
  giveBackDesktop();
}

bool Desktop::showing() {
  auto& store = detail::windowStore();
  const std::lock_guard lock(store.mutex);
  // Both must hold: a mode is set and the desktop record still carries a procedure.
  return state().mode != Mode::None && store.find(detail::kDesktop)->spec.proc != nullptr;
}

// Painting happens now, not when the message loop next runs.
void Desktop::paintNow() { detail::paintWaitingWindows(); }

}  // namespace win
