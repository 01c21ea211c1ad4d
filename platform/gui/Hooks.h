#pragma once
// Window hooks.  Nothing here installs one, so there is never a hook to
// remove: unhooking fails as it does for a handle that is not a hook.

#include <cstdint>

#include "platform/base/WinTypes.h"

namespace win {

using HHOOK = std::uint64_t;

BOOL UnhookWindowsHookEx(HHOOK hook);

}  // namespace win
