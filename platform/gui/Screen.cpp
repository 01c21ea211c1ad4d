#include "platform/gui/Screen.h"

#include <algorithm>

#include "platform/gui/Gdi.h"
#include "platform/gui/Window.h"
#include "platform/gui/internal/GdiObjects.h"
#include "platform/win/WindowTable.h"

namespace win {
namespace {

// The screen's size is known from the start, its pixels are made when
// something first draws or reads them: eight megabytes of black that a page
// which never looks at the screen would otherwise fault in page by page.
struct ScreenState {
  int width = 1920;
  int height = 1080;
  std::shared_ptr<gdi::Surface> surface;
};

// Used under the table's lock by every caller.
ScreenState& screenState() {
  static ScreenState state;
  return state;
}

std::shared_ptr<gdi::Surface>& screenSurface() {
  ScreenState& state = screenState();
  if (!state.surface) state.surface = std::make_shared<gdi::Surface>(state.width, state.height);
  return state.surface;
}

HDC makeDisplayDc(HWND window) {
  RECT bounds{};
  const bool whole = window == 0 || window == GetDesktopWindow();
  if (!whole && !GetWindowRect(window, &bounds)) return nullptr;
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  gdi::Dc dc;
  dc.memory = false;
  dc.display = screenSurface();
  if (!whole) {
    dc.origin = POINT{bounds.left, bounds.top};
    dc.clip = bounds;
    dc.clipped = true;
  }
  dc.state.pen = gdi::stockHandle(BLACK_PEN);
  dc.state.brush = gdi::stockHandle(WHITE_BRUSH);
  dc.state.font = gdi::stockHandle(SYSTEM_FONT);
  return reinterpret_cast<HDC>(t.add(std::move(dc)));
}

template <typename Fn>
auto withState(Fn fn) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  return fn(screenState());
}

// The pixels, made on first use.
template <typename Fn>
auto withScreen(Fn fn) {
  return withState([&](ScreenState&) { return fn(*screenSurface()); });
}

}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return Screen::width();
    case SM_CYSCREEN: return Screen::height();
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    default: return 0;
  }
}

HDC GetDC(HWND window) { return makeDisplayDc(window); }
HDC GetWindowDC(HWND window) { return makeDisplayDc(window); }

int ReleaseDC(HWND, HDC dc) {
  auto& t = gdi::table();
  const std::lock_guard lock(t.mutex);
  gdi::Dc* found = t.get<gdi::Dc>(dc);
  if (!found || found->memory) return 0;
  t.objects.erase(reinterpret_cast<std::uintptr_t>(dc));
  return 1;
}

void Screen::resize(int width, int height) {
  withState([=](ScreenState& state) {
    state.width = std::max(width, 1);
    state.height = std::max(height, 1);
    // Screen DCs hold the surface: it stays the same object, now black.
    if (state.surface) *state.surface = gdi::Surface(state.width, state.height);
    return 0;
  });
  // The window system sees the screen as the desktop window's rectangle.
  WindowTable::setDesktopRect(RECT{0, 0, std::max(width, 1), std::max(height, 1)});
}

int Screen::width() {
  return withState([](const ScreenState& state) { return state.width; });
}
int Screen::height() {
  return withState([](const ScreenState& state) { return state.height; });
}

void Screen::fill(COLORREF colour) {
  withScreen([=](gdi::Surface& s) {
    std::fill(s.pixels.begin(), s.pixels.end(), gdi::toPixel(colour));
    return 0;
  });
}

void Screen::fillRect(const RECT& rect, COLORREF colour) {
  withScreen([&](gdi::Surface& s) {
    for (int y = std::max(0, static_cast<int>(rect.top)); y < std::min(s.height, static_cast<int>(rect.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(rect.left)); x < std::min(s.width, static_cast<int>(rect.right)); ++x)
        s.at(x, y) = gdi::toPixel(colour);
    return 0;
  });
}

COLORREF Screen::pixel(int x, int y) {
  return withScreen([=](gdi::Surface& s) { return s.contains(x, y) ? gdi::toColorRef(s.at(x, y)) : CLR_INVALID; });
}

std::vector<std::uint32_t> Screen::pixels() {
  return withScreen([](gdi::Surface& s) { return s.pixelCopy(); });
}

}  // namespace win
