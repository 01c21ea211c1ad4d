#pragma once
// Events: the kernel's signalled/non-signalled objects that one thread waits
// on and another sets.  A named event is one object for every caller that
// creates or opens it under that name in this process (the whole "logon
// session" here), as the sound recorder's buffer event relies on; the object
// lives while any handle to it is open.  Handles are numbers, never reused.
//
// Failures leave the reason in win::lastError(); CreateEventW on an existing
// name succeeds and sets ERROR_ALREADY_EXISTS, as callers may check.

#include <string_view>

#include "platform/base/WinTypes.h"

namespace win {

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// `security` is unused; `name` empty makes an unnamed event.  An auto-reset
// event wakes one waiter per SetEvent and clears itself when it does.
HANDLE CreateEventW(const void* security, bool manualReset, bool initialState,
                    std::u16string_view name);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);

// Closes an event handle (events are this layer's only kernel objects).
bool CloseHandle(HANDLE event);

}  // namespace win
