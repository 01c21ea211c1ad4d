#pragma once
// The thread message queue: posted messages, the quit flag, WM_PAINT for
// windows with an update region, timers, and the scripted user's input
// (Input.h), retrieved in that order, as the Windows queue ranks them.
//
// Time is virtual: timers fall due on a clock that only Sleep and the
// scripted user's waits move forward, so a run is the same every time.
// Sleep still sleeps for real, so that a page host shows the pause.
//
// The scripted user acts only when the program waits in GetMessageW with
// nothing else to do: PeekMessageW never takes scripted input.  That models
// a user slower than the program's repaint, and keeps nested loops exact.
// When the script is used up the user "walks away" and presses Esc, the
// cancel key of every dialog here; after some unanswered presses
// GetMessageW gives 0 as if the quit message came, so no loop can hang.

#include <cstdint>
#include <vector>

#include "platform/gui/Messages.h"
#include "platform/base/WinTypes.h"

namespace win {

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

// 0 on WM_QUIT (and when the scripted user has walked away), else nonzero.
// The window and range filters are not supported (pass 0).
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
LRESULT DispatchMessageW(const MSG* message);
// A key down of a key with a character posts WM_CHAR to the same window.
BOOL TranslateMessage(const MSG* message);

// Posts to the queue of the window's thread (the caller's for window 0).
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);
// Replaces a timer of the same window and id.  Gives the id, or 0.
std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, std::uintptr_t id);

void Sleep(DWORD milliseconds);
DWORD GetTickCount();

class VirtualClock {
 public:
  static std::uint64_t now();
  // Every Sleep call's duration, oldest first.
  static std::vector<DWORD> sleeps();
};

// Back to a clean window system: no windows, queues, timers, input, focus
// or capture; the clock at 0.  The screen keeps its size.
void resetWindowSystem();

}  // namespace win
