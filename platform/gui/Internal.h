#pragma once
// Hooks between the parts of the window system; internal to platform/.

#include "platform/gui/MessageQueue.h"
#include "platform/base/WinTypes.h"

namespace win::detail {

// A window is going away: its timers, the mouse capture and the keyboard
// focus that it holds are dropped.
void dropTimers(HWND window);
void dropCapture(HWND window);
void dropFocus(HWND window);
// Everything below the window table goes back to its starting state.
void resetQueues();
void resetInput();

// The scripted user's next act.  Message: `out` holds an input message to
// hand out.  Again: the act needed no message (a wait, an action, a message
// sent straight away); look at the queue again.  WalkedAway: nothing left.
enum class InputStep { Message, Again, WalkedAway };
InputStep takeInput(MSG* out);
// Sends WM_PAINT to every window of this thread that waits for one, the
// lowest first, until none waits.
void paintWaitingWindows();
// The virtual clock moves on (Sleep, the user's waits).
void advanceClock(DWORD milliseconds);

}  // namespace win::detail
