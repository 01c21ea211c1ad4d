#include "platform/gui/Input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Internal.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Window.h"

namespace win {
namespace {

using Lock = std::lock_guard<std::mutex>;

// How far a hand moves the mouse between two mouse messages: less than the
// margin at which windows here keep away from the cursor.
constexpr long kHandStep = 8;

// Unanswered Esc presses before the walked-away user stops the loops.
constexpr int kEscapesBeforeLeaving = 8;

struct Move {
  POINT to;
};
struct Button {
  UINT message;  // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP
};
struct Key {
  UINT key;
  bool down;
};
struct Char {
  char16_t unit;
};
struct Wait {
  DWORD milliseconds;
};
struct Action {
  std::function<void()> run;
};
struct Close {};
struct Glide {
  POINT to;
};
using Event = std::variant<Move, Button, Key, Char, Wait, Action, Close, Glide>;

struct InputState {
  std::mutex mutex;
  std::deque<Event> script;
  POINT cursor;
  std::optional<RECT> clip;
  HWND capture = 0;
  std::array<bool, 256> keys{};
  HCURSOR shown = 0;
  int escapes = 0;
  bool walkedAway = false;
};

InputState& input() {
  static InputState s;
  return s;
}

// Acts that come before everything already queued.
void queueFirst(std::vector<Event> events) {
  auto& s = input();
  const Lock lock(s.mutex);
  for (auto event = events.rbegin(); event != events.rend(); ++event) s.script.push_front(std::move(*event));
}

void queue(Event event) {
  auto& s = input();
  const Lock lock(s.mutex);
  s.script.push_back(std::move(event));
  s.walkedAway = false;
  s.escapes = 0;
}

POINT within(POINT point, const RECT& area) {
  point.x = std::clamp<LONG>(point.x, area.left, std::max(area.left, area.right - 1));
  point.y = std::clamp<LONG>(point.y, area.top, std::max(area.top, area.bottom - 1));
  return point;
}

// The screen's rectangle, read before the input lock is taken (the window
// table has a lock of its own).
RECT screenArea() {
  RECT screen{};
  GetWindowRect(GetDesktopWindow(), &screen);
  return screen;
}

// The pointer never leaves the screen, as a real one is held at its edges,
// and stays inside a clip rectangle.  A move past the edge is a move to
// the edge, so a drag that overshoots still ends where the user let go.
POINT clamped(POINT point, const std::optional<RECT>& clip, const RECT& screen) {
  point = within(point, screen);
  return clip ? within(point, *clip) : point;
}

// Where the pointer can be: the corners of the screen within the clip
// rectangle, both inclusive.  Clamping works axis by axis, so these two
// points say everything about it.
struct Reach {
  POINT low, high;
};

Reach reach(const std::optional<RECT>& clip, const RECT& screen) {
  constexpr LONG kFar = std::numeric_limits<LONG>::max();
  return Reach{clamped(POINT{-kFar - 1, -kFar - 1}, clip, screen), clamped(POINT{kFar, kFar}, clip, screen)};
}

std::int64_t clampAxis(std::int64_t value, LONG low, LONG high) { return std::clamp<std::int64_t>(value, low, high); }

// The fraction of the way from `from` to `to` at which one axis reaches
// the edge and stops; 1 when it never does.
double edgeFraction(LONG from, LONG to, LONG low, LONG high) {
  const std::int64_t way = static_cast<std::int64_t>(to) - from;
  if (to > high) return static_cast<double>(high - static_cast<std::int64_t>(from)) / static_cast<double>(way);
  if (to < low) return static_cast<double>(low - static_cast<std::int64_t>(from)) / static_cast<double>(way);
  return 1.0;
}

// Appends the moves of a hand going straight from `from` to `to`: a move
// per kHandStep pixels along the longer axis, at least one.
void appendStraight(std::vector<POINT>& moves, POINT from, POINT to) {
  const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x, dy = static_cast<std::int64_t>(to.y) - from.y;
  const std::int64_t steps = std::max<std::int64_t>(1, std::max(std::abs(dx), std::abs(dy)) / kHandStep);
  for (std::int64_t step = 1; step <= steps; ++step) {
    moves.push_back(
        POINT{static_cast<LONG>(from.x + dx * step / steps), static_cast<LONG>(from.y + dy * step / steps)});
  }
}

// The moves of a hand taking the pointer from `from` towards `to`.  The
// pointer stops at the edges of its reach, so the way it goes is the
// straight line up to the first edge, then along that edge until the other
// axis stops too; once both have stopped nothing moves any more.  So the
// moves are bounded by the size of the screen, however far away `to` is.
std::vector<POINT> handPath(POINT from, POINT to, const Reach& r) {
  from = POINT{static_cast<LONG>(clampAxis(from.x, r.low.x, r.high.x)),
               static_cast<LONG>(clampAxis(from.y, r.low.y, r.high.y))};
  const double tx = edgeFraction(from.x, to.x, r.low.x, r.high.x);
  const double ty = edgeFraction(from.y, to.y, r.low.y, r.high.y);
  auto at = [&](double t) {
    const double x = from.x + t * (static_cast<double>(to.x) - from.x);
    const double y = from.y + t * (static_cast<double>(to.y) - from.y);
    return POINT{static_cast<LONG>(clampAxis(std::llround(x), r.low.x, r.high.x)),
                 static_cast<LONG>(clampAxis(std::llround(y), r.low.y, r.high.y))};
  };
  const POINT corner = at(std::min(tx, ty));
  const POINT end = at(1.0);
  std::vector<POINT> moves;
  if (corner.x != from.x || corner.y != from.y) appendStraight(moves, from, corner);
  if (corner.x != end.x || corner.y != end.y) appendStraight(moves, corner, end);
  // A glide to where the pointer already is still moves it once.
  if (moves.empty()) moves.push_back(end);
  return moves;
}

void setKey(UINT key, bool down) {
  auto& keys = input().keys;
  keys[key & 0xFF] = down;
  // The sided keys and the generic one move together.
  if (key == VK_LSHIFT || key == VK_RSHIFT) keys[VK_SHIFT] = down || keys[VK_LSHIFT] || keys[VK_RSHIFT];
  if (key == VK_LCONTROL || key == VK_RCONTROL) {
    keys[VK_CONTROL] = down || keys[VK_LCONTROL] || keys[VK_RCONTROL];
  }
  if (key == VK_SHIFT) keys[VK_LSHIFT] = down;
  if (key == VK_CONTROL) keys[VK_LCONTROL] = down;
}

UINT genericKey(UINT key) {
  if (key == VK_LSHIFT || key == VK_RSHIFT) return VK_SHIFT;
  if (key == VK_LCONTROL || key == VK_RCONTROL) return VK_CONTROL;
  return key;
}

WPARAM mouseFlags() {
  const auto& keys = input().keys;
  WPARAM flags = 0;
  if (keys[VK_LBUTTON]) flags |= MK_LBUTTON;
  if (keys[VK_RBUTTON]) flags |= MK_RBUTTON;
  if (keys[VK_SHIFT]) flags |= MK_SHIFT;
  if (keys[VK_CONTROL]) flags |= MK_CONTROL;
  return flags;
}

HWND keyboardTarget() {
  const HWND focus = GetFocus();
  if (focus && IsWindow(focus)) return focus;
  return GetActiveWindow();
}

// Builds the mouse message at the cursor for the capture window or the
// window under the cursor; that window is first asked for its cursor.
detail::InputStep mouseMessage(UINT message, MSG* out) {
  POINT cursor;
  HWND capture;
  {
    auto& s = input();
    const Lock lock(s.mutex);
    cursor = s.cursor;
    capture = s.capture;
  }
  const HWND target = capture ? capture : WindowFromPoint(cursor);
  if (!target || target == GetDesktopWindow()) return detail::InputStep::Again;
  if (!capture) {
    SendMessageW(target, WM_SETCURSOR, target, MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(message)));
    if (!IsWindow(target)) return detail::InputStep::Again;
  }
  RECT r{};
  GetWindowRect(target, &r);
  const auto x = static_cast<WORD>(static_cast<std::uint16_t>(cursor.x - r.left));
  const auto y = static_cast<WORD>(static_cast<std::uint16_t>(cursor.y - r.top));
  *out = MSG{target, message, 0, MAKELPARAM(x, y), GetTickCount(), cursor};
  const Lock lock(input().mutex);
  out->wParam = mouseFlags();
  return detail::InputStep::Message;
}

detail::InputStep keyMessage(UINT key, bool down, MSG* out) {
  {
    const Lock lock(input().mutex);
    setKey(key, down);
  }
  const HWND target = keyboardTarget();
  if (!target) return detail::InputStep::Again;
  POINT cursor;
  GetCursorPos(&cursor);
  const LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  *out = MSG{target, down ? WM_KEYDOWN : WM_KEYUP, genericKey(key), flags, GetTickCount(), cursor};
  return detail::InputStep::Message;
}

struct Deliver {
  MSG* out;
  detail::InputStep operator()(const Move& move) const {
    const RECT screen = screenArea();
    {
      auto& s = input();
      const Lock lock(s.mutex);
      s.cursor = clamped(move.to, s.clip, screen);
    }
    return mouseMessage(WM_MOUSEMOVE, out);
  }
  detail::InputStep operator()(const Button& button) const {
    {
      const Lock lock(input().mutex);
      if (button.message == WM_LBUTTONDOWN || button.message == WM_LBUTTONDBLCLK) input().keys[VK_LBUTTON] = true;
      if (button.message == WM_LBUTTONUP) input().keys[VK_LBUTTON] = false;
      if (button.message == WM_RBUTTONDOWN) input().keys[VK_RBUTTON] = true;
      if (button.message == WM_RBUTTONUP) input().keys[VK_RBUTTON] = false;
    }
    const detail::InputStep step = mouseMessage(button.message, out);
    // A press activates the window's top-level window, as a click does,
    // unless that window never takes activation (a drop-down list).
    if (step == detail::InputStep::Message &&
        (button.message == WM_LBUTTONDOWN || button.message == WM_RBUTTONDOWN)) {
      HWND top = out->hwnd;
      while (GetParent(top)) top = GetParent(top);
      const bool activates = !(GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
      if (activates && GetActiveWindow() != top) SetActiveWindow(top);
    }
    return step;
  }
  detail::InputStep operator()(const Key& key) const { return keyMessage(key.key, key.down, out); }
  detail::InputStep operator()(const Char& unit) const {
    const HWND target = keyboardTarget();
    if (!target) return detail::InputStep::Again;
    *out = MSG{target, WM_CHAR, unit.unit, 1, GetTickCount(), POINT{}};
    GetCursorPos(&out->pt);
    return detail::InputStep::Message;
  }
  detail::InputStep operator()(const Wait& wait) const {
    detail::advanceClock(wait.milliseconds);
    return detail::InputStep::Again;
  }
  detail::InputStep operator()(const Action& action) const {
    if (action.run) action.run();
    return detail::InputStep::Again;
  }
  detail::InputStep operator()(const Glide& glide) const {
    const RECT screen = screenArea();
    auto& s = input();
    const Lock lock(s.mutex);
    const std::vector<POINT> moves = handPath(s.cursor, glide.to, reach(s.clip, screen));
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) s.script.push_front(Move{*move});
    return detail::InputStep::Again;
  }
  detail::InputStep operator()(const Close&) const {
    if (const HWND active = GetActiveWindow()) PostMessageW(active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return detail::InputStep::Again;
  }
};

}  // namespace

detail::InputStep detail::takeInput(MSG* out) {
  std::optional<Event> next;
  {
    auto& s = input();
    const Lock lock(s.mutex);
    if (!s.script.empty()) {
      next = std::move(s.script.front());
      s.script.pop_front();
    } else if (s.escapes >= kEscapesBeforeLeaving) {
      s.walkedAway = true;
      return InputStep::WalkedAway;
    } else {
      // The user has nothing more to do and walks away: Esc, the cancel
      // key of every dialog here, so an unscripted run ends cancelled.
      ++s.escapes;
      s.script.push_back(Key{VK_ESCAPE, true});
      s.script.push_back(Key{VK_ESCAPE, false});
      next = std::move(s.script.front());
      s.script.pop_front();
    }
  }
  return std::visit(Deliver{out}, *next);
}

void detail::resetInput() {
  auto& s = input();
  const Lock lock(s.mutex);
  s.script.clear();
  s.cursor = POINT{};
  s.clip.reset();
  s.capture = 0;
  s.keys.fill(false);
  s.shown = 0;
  s.escapes = 0;
  s.walkedAway = false;
}

void detail::dropCapture(HWND window) {
  auto& s = input();
  const Lock lock(s.mutex);
  if (s.capture == window) s.capture = 0;
}

void ScriptedInput::moveTo(int x, int y) { queue(Move{POINT{x, y}}); }
void ScriptedInput::glideTo(int x, int y) { queue(Glide{POINT{x, y}}); }
void ScriptedInput::leftDown() { queue(Button{WM_LBUTTONDOWN}); }
void ScriptedInput::leftUp() { queue(Button{WM_LBUTTONUP}); }
void ScriptedInput::rightDown() { queue(Button{WM_RBUTTONDOWN}); }
void ScriptedInput::rightUp() { queue(Button{WM_RBUTTONUP}); }

void ScriptedInput::click(int x, int y) {
  glideTo(x, y);
  leftDown();
  leftUp();
}

void ScriptedInput::rightClick(int x, int y) {
  glideTo(x, y);
  rightDown();
  rightUp();
}

void ScriptedInput::doubleClick(int x, int y) {
  click(x, y);
  queue(Button{WM_LBUTTONDBLCLK});
  leftUp();
}

void ScriptedInput::drag(POINT from, POINT to) {
  glideTo(from.x, from.y);
  leftDown();
  glideTo(to.x, to.y);
  leftUp();
}

void ScriptedInput::keyDown(UINT key) { queue(Key{key, true}); }
void ScriptedInput::keyUp(UINT key) { queue(Key{key, false}); }

void ScriptedInput::key(UINT key) {
  keyDown(key);
  keyUp(key);
}

void ScriptedInput::type(std::u16string_view text) {
  for (const char16_t unit : text) queue(Char{unit});
}

void ScriptedInput::wait(DWORD milliseconds) { queue(Wait{milliseconds}); }
void ScriptedInput::then(std::function<void()> action) { queue(Action{std::move(action)}); }
void ScriptedInput::closeActiveWindow() { queue(Close{}); }

void ScriptedInput::clickControl(std::u16string caption, int id) {
  queue(Action{[caption = std::move(caption), id] {
    const RECT where = FindControlOnScreen(caption, id);
    if (IsRectEmpty(&where)) return;
    const POINT middle{(where.left + where.right) / 2, (where.top + where.bottom) / 2};
    queueFirst({Glide{middle}, Button{WM_LBUTTONDOWN}, Button{WM_LBUTTONUP}});
  }});
}

namespace {

// A toolbar button of that command id among the window's descendants.
RECT toolbarButton(HWND window, int id) {
  struct Search {
    int id;
    RECT found;
  } search{id, RECT{}};
  EnumChildWindows(window, [](HWND child, LPARAM data) -> BOOL {
    auto* s = reinterpret_cast<Search*>(data);
    char16_t name[32] = {};
    GetClassNameW(child, name, 32);
    RECT rect{}, origin{};
    if (std::u16string_view(name) != kToolbarClass || !IsWindowVisible(child) ||
        !SendMessageW(child, TB_GETRECT, static_cast<WPARAM>(s->id), reinterpret_cast<LPARAM>(&rect))) {
      return 1;
    }
    GetWindowRect(child, &origin);
    OffsetRect(&rect, origin.left, origin.top);
    s->found = rect;
    return 0;
  }, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

RECT FindControlOnScreen(std::u16string_view caption, int id) {
  struct Search {
    std::u16string_view caption;
    HWND window;
  } search{caption, 0};
  EnumWindows([](HWND window, LPARAM data) -> BOOL {
    auto* s = reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(window) || GetWindowTextW(window) != s->caption) return 1;
    s->window = window;
    return 0;
  }, reinterpret_cast<LPARAM>(&search));
  if (!search.window) return RECT{};
  RECT rect{};
  if (const HWND control = FindControl(search.window, id); control && IsWindowVisible(control)) {
    GetWindowRect(control, &rect);
    return rect;
  }
  return toolbarButton(search.window, id);
}

std::size_t ScriptedInput::pending() {
  const Lock lock(input().mutex);
  return input().script.size();
}

bool ScriptedInput::ranDry() {
  const Lock lock(input().mutex);
  return input().walkedAway;
}

void ScriptedInput::reset() { detail::resetInput(); }

void chooseComboItem(HWND combo, int index) {
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  const int id = GetDlgCtrlID(combo);
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
               static_cast<LPARAM>(combo));
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return 0;
  const Lock lock(input().mutex);
  *point = input().cursor;
  return 1;
}

BOOL SetCursorPos(int x, int y) {
  const RECT screen = screenArea();
  auto& s = input();
  const Lock lock(s.mutex);
  s.cursor = clamped(POINT{x, y}, s.clip, screen);
  return 1;
}

BOOL ClipCursor(const RECT* rect) {
  const RECT screen = screenArea();
  auto& s = input();
  const Lock lock(s.mutex);
  if (rect) {
    s.clip = *rect;
    s.cursor = clamped(s.cursor, s.clip, screen);
  } else {
    s.clip.reset();
  }
  return 1;
}

HWND SetCapture(HWND window) {
  auto& s = input();
  const Lock lock(s.mutex);
  return std::exchange(s.capture, window);
}

BOOL ReleaseCapture() {
  auto& s = input();
  const Lock lock(s.mutex);
  s.capture = 0;
  return 1;
}

std::int16_t GetKeyState(int key) {
  const Lock lock(input().mutex);
  return input().keys[static_cast<std::size_t>(key) & 0xFF] ? static_cast<std::int16_t>(-128) : 0;
}

namespace {
constexpr HCURSOR kModuleCursor = 0x1000000;
constexpr HCURSOR kSystemCursor = 0x2000000;
constexpr HICON kModuleIcon = 0x3000000;
constexpr HICON kSystemIcon = 0x4000000;
}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, int resource) {
  if (resource <= 0 || resource > 0xFFFF) return 0;
  return (instance ? kModuleCursor : kSystemCursor) + static_cast<HCURSOR>(resource);
}

HICON LoadIconW(HINSTANCE instance, int resource) {
  if (resource <= 0 || resource > 0xFFFF) return 0;
  return (instance ? kModuleIcon : kSystemIcon) + static_cast<HICON>(resource);
}

HCURSOR SetCursor(HCURSOR cursor) {
  const Lock lock(input().mutex);
  return std::exchange(input().shown, cursor);
}

HCURSOR GetCursor() {
  const Lock lock(input().mutex);
  return input().shown;
}

int cursorResource(HCURSOR cursor) { return static_cast<int>(cursor & 0xFFFF); }

bool isSystemCursor(HCURSOR cursor) { return (cursor & ~HCURSOR{0xFFFF}) == kSystemCursor; }

}  // namespace win
