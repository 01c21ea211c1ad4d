/*
 * Unhooking always reports failure by returning 0, whatever handle is given.
 */
#include "platform/gui/Hooks.h"

namespace win {

BOOL UnhookWindowsHookEx(HHOOK) { return 0; }

}  // namespace win
