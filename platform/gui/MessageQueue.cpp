/*
 * Implements the per-thread message queue on one mutex-guarded Queues object. PostMessageW and
 * PostQuitMessage fill each thread's ThreadQueue, SetTimer fills a timer table, and Sleep moves
 * the virtual clock. waiting() ranks what is there without the user: posted messages, then the
 * quit flag, then WM_PAINT from the window store, then the earliest due timer. GetMessageW turns
 * to takeInput only when waiting() finds nothing. make is never called while the queue mutex is
 * held, because it calls GetTickCount, which locks that same non-recursive mutex.
 */
#include "platform/gui/MessageQueue.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/gui/Input.h"
#include "platform/gui/Internal.h"
#include "platform/gui/Window.h"
#include "platform/win/WindowStore.h"

namespace win {
namespace {

using Lock = std::lock_guard<std::mutex>;

// period is the repeat interval and due is the virtual time of the next firing, both in clock
// milliseconds. thread is the creating thread, the only one whose queue hands this timer out.
struct Timer {
  UINT period = 0;
  std::uint64_t due = 0;
  TIMERPROC proc = nullptr;
  DWORD thread = 0;
};

// quit is kept apart from posted so that posted messages drain before WM_QUIT appears. It holds
// the exit code.
struct ThreadQueue {
  std::deque<MSG> posted;
  std::optional<int> quit;
};

struct Queues {
  std::mutex mutex;
  std::map<DWORD, ThreadQueue> threads;
  // Keyed by window and id, so id 1 on two windows makes two timers, and a repeated SetTimer
  // replaces the existing one.
  std::map<std::pair<HWND, std::uintptr_t>, Timer> timers;
  std::uint64_t clock = 0;
  std::vector<DWORD> sleeps;
};

Queues& queues() {
  static Queues q;
  return q;
}

MSG make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  GetCursorPos(&msg.pt);
  return msg;
}

// The bottom-most window of this thread that waits for WM_PAINT; windows
// above paint after those below them, so the screen ends up in Z order.
HWND windowToPaint() {
  auto& s = detail::windowStore();
  const Lock lock(s.mutex);
  const DWORD thread = GetCurrentThreadId();
  // A desktop that paints itself (Desktop.h) lies below everything.
  const detail::WindowRecord& desktop = *s.find(detail::kDesktop);
  if (desktop.update && desktop.spec.proc && desktop.spec.threadId == thread) return detail::kDesktop;
  std::vector<HWND> order;
  const auto& top = s.topLevel();
  for (auto window = top.rbegin(); window != top.rend(); ++window) {
    order.push_back(*window);
    s.collect(*window, &order);
  }
  for (const HWND handle : order) {
    const detail::WindowRecord& window = *s.find(handle);
    if (!window.update || window.spec.threadId != thread) continue;
    bool visible = true;
    // A window counts as visible only if it and every ancestor, up to a parent of 0, carry
    // WS_VISIBLE.
    for (HWND at = handle; at && visible; at = s.find(at)->spec.parent) {
      visible = (s.find(at)->spec.style & WS_VISIBLE) != 0;
    }
    if (visible) return handle;
  }
  return 0;
}

std::optional<MSG> dueTimer(bool remove) {
  auto& q = queues();
  const Lock lock(q.mutex);
  const DWORD thread = GetCurrentThreadId();
  auto earliest = q.timers.end();
  for (auto timer = q.timers.begin(); timer != q.timers.end(); ++timer) {
    // Only this thread's timers that are already due count. Among them the earliest due wins, and
    // a tie keeps the first in key order.
    if (timer->second.thread != thread || timer->second.due > q.clock) continue;
    if (earliest == q.timers.end() || timer->second.due < earliest->second.due) earliest = timer;
  }
  if (earliest == q.timers.end()) return std::nullopt;
  // Rescheduled from now, not from the old due time. A period-100 timer due at 100 and read at
  // clock 350 fires once and is next due at 450. A peek leaves the timer due.
  if (remove) earliest->second.due = q.clock + earliest->second.period;
  MSG msg;
  msg.hwnd = earliest->first.first;
  msg.message = WM_TIMER;
  msg.wParam = earliest->first.second;
  // The procedure travels in lParam so that DispatchMessageW can call it.
  msg.lParam = static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(earliest->second.proc));
  msg.time = static_cast<DWORD>(q.clock);
  return msg;
}

// Posted messages, the quit flag, WM_PAINT, timers: what is there without
// the user doing anything.
std::optional<MSG> waiting(bool remove) {
  {
    auto& q = queues();
    const Lock lock(q.mutex);
    // operator[] creates the thread's queue on first use.
    ThreadQueue& mine = q.threads[GetCurrentThreadId()];
    if (!mine.posted.empty()) {
      const MSG msg = mine.posted.front();
      if (remove) mine.posted.pop_front();
      return msg;
    }
    if (mine.quit) {
      MSG msg;
      msg.message = WM_QUIT;
      msg.wParam = static_cast<WPARAM>(*mine.quit);
      if (remove) mine.quit.reset();
      return msg;
    }
  }
  // Reached with the queue lock released, since make calls GetTickCount, which locks the same
  // mutex.
  if (const HWND window = windowToPaint()) return make(window, WM_PAINT, 0, 0);
  return dueTimer(remove);
}

wchar_t characterOf(UINT key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  // Without Shift, 'A' (0x41) gives 'a' (0x61). Digits ignore Shift.
  if (key >= 'A' && key <= 'Z') return static_cast<wchar_t>(shift ? key : key + ('a' - 'A'));
  if (key >= '0' && key <= '9') return static_cast<wchar_t>(key);
  switch (key) {
    case VK_SPACE:
      return L' ';
    case VK_RETURN:
      return L'\r';
    case VK_BACK:
      return 8;
    case VK_TAB:
      return L'\t';
    case VK_ESCAPE:
      return 0x1B;
    default:
      return 0;
  }
}

}  // namespace

BOOL GetMessageW(MSG* message, HWND, UINT, UINT) {
  if (!message) return 0;
  for (;;) {
    if (const auto msg = waiting(true)) {
      *message = *msg;
      return msg->message == WM_QUIT ? 0 : 1;
    }
    MSG input;
    // Reached only when nothing is waiting. Again loops back to waiting(), because the act may
    // have posted something or moved the clock.
    switch (detail::takeInput(&input)) {
      case detail::InputStep::Message:
        *message = input;
        return 1;
      case detail::InputStep::Again:
        continue;
      case detail::InputStep::WalkedAway:
        *message = MSG{};
        message->message = WM_QUIT;
        return 0;
    }
  }
}

BOOL PeekMessageW(MSG* message, HWND, UINT, UINT, UINT remove) {
  // Never calls takeInput, so peeking cannot make the scripted user act. With PM_REMOVE the
  // message is taken even when `message` is null.
  const auto msg = waiting((remove & PM_REMOVE) != 0);
  if (!msg) return 0;
  if (message) *message = *msg;
  return 1;
}

LRESULT DispatchMessageW(const MSG* message) {
  // Thread messages (hwnd 0) reach no window and give 0.
  if (!message || !message->hwnd) return 0;
  if (message->message == WM_TIMER && message->lParam) {
    const auto proc = reinterpret_cast<TIMERPROC>(static_cast<std::uintptr_t>(message->lParam));
    // The timer's procedure runs instead of the window's. Its last argument is the virtual time
    // that dueTimer stamped.
    proc(message->hwnd, WM_TIMER, message->wParam, message->time);
    return 0;
  }
  const LRESULT result = SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
  // A window without a procedure of its own still takes its paint.
  if (message->message == WM_PAINT) {
    auto& s = detail::windowStore();
    const Lock lock(s.mutex);
    // Without this the window would keep its update region, and windowToPaint would pick it again
    // forever.
    if (auto* window = s.find(message->hwnd); window && !window->spec.proc) window->update.reset();
  }
  return result;
}

BOOL TranslateMessage(const MSG* message) {
  if (!message || message->message != WM_KEYDOWN) return 0;
  const wchar_t character = characterOf(static_cast<UINT>(message->wParam));
  if (!character) return 0;
  // Goes to the end of the window thread's posted queue, with the key's lParam, after anything
  // already queued.
  return PostMessageW(message->hwnd, WM_CHAR, static_cast<WPARAM>(character), message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = GetCurrentThreadId();
  if (window) {
    thread = GetWindowThreadProcessId(window, nullptr);
    // 0 means the window is unknown, and the message is dropped.
    if (!thread) return 0;
  }
  // Built before locking, since make reads GetTickCount under the same mutex.
  const MSG msg = make(window, message, wParam, lParam);
  auto& q = queues();
  const Lock lock(q.mutex);
  q.threads[thread].posted.push_back(msg);
  return 1;
}

void PostQuitMessage(int exitCode) {
  auto& q = queues();
  const Lock lock(q.mutex);
  q.threads[GetCurrentThreadId()].quit = exitCode;
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC proc) {
  // With window 0 the timer belongs to the calling thread alone.
  if (window && !IsWindow(window)) return 0;
  auto& q = queues();
  const Lock lock(q.mutex);
  Timer timer;
  timer.period = elapse;
  // Replacing a timer restarts its countdown from the current clock.
  timer.due = q.clock + elapse;
  timer.proc = proc;
  timer.thread = GetCurrentThreadId();
  q.timers[{window, id}] = timer;
  return id ? id : 1;
}

BOOL KillTimer(HWND window, std::uintptr_t id) {
  auto& q = queues();
  const Lock lock(q.mutex);
  return q.timers.erase({window, id}) ? 1 : 0;
}

void Sleep(DWORD milliseconds) {
  {
    auto& q = queues();
    const Lock lock(q.mutex);
    q.sleeps.push_back(milliseconds);
  }
  // The lock is released first, because advanceClock takes the same mutex.
  detail::advanceClock(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The 64-bit virtual clock cut to 32 bits.
DWORD GetTickCount() { return static_cast<DWORD>(VirtualClock::now()); }

std::uint64_t VirtualClock::now() {
  auto& q = queues();
  const Lock lock(q.mutex);
  return q.clock;
}

std::vector<DWORD> VirtualClock::sleeps() {
  auto& q = queues();
  const Lock lock(q.mutex);
  return q.sleeps;
}

void detail::paintWaitingWindows() {
  // Ends only because each dispatch clears or serves a window's waiting paint, so windowToPaint
  // eventually gives 0.
  while (const HWND window = windowToPaint()) {
    const MSG paint = make(window, WM_PAINT, 0, 0);
    DispatchMessageW(&paint);
  }
}

void detail::advanceClock(DWORD milliseconds) {
  auto& q = queues();
  const Lock lock(q.mutex);
  q.clock += milliseconds;
}

void detail::dropTimers(HWND window) {
  auto& q = queues();
  const Lock lock(q.mutex);
  // Every timer of the window is removed, whatever its id.
  std::erase_if(q.timers, [window](const auto& entry) { return entry.first.first == window; });
}

void detail::resetQueues() {
  auto& q = queues();
  const Lock lock(q.mutex);
  q.threads.clear();
  q.timers.clear();
  q.clock = 0;
  q.sleeps.clear();
}

void resetWindowSystem() {
  WindowTable::reset();
  SetFocus(0);
  detail::resetQueues();
  detail::resetInput();
}

}  // namespace win
