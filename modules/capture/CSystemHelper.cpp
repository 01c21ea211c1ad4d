#include "modules/capture/CSystemHelper.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/gui/Hooks.h"
#include "platform/gui/MessageQueue.h"
#include "platform/win/SharedMemory.h"

namespace snapdeck {
namespace {

// One object per user: a machine-wide writable object would let any other
// account post to windows and unhook through this record.  SNAPDECK_SYSHELP
// names another object (tests running side by side keep apart with it).
SYSHELP* mapShared() {
  const char* chosen = std::getenv("SNAPDECK_SYSHELP");
  const std::string name = chosen && chosen[0] == '/' && !std::strchr(chosen + 1, '/')
                               ? std::string(chosen)
                               : "/snapdeck.SYSHELP." + std::to_string(::getuid());
  return static_cast<SYSHELP*>(win::mapSharedMemory(name, sizeof(SYSHELP)));
}

}  // namespace

SYSHELP* sharedSysHelp() {
  static SYSHELP privateRecord{};
  static SYSHELP* const shared = mapShared();
  return shared ? shared : &privateRecord;
}

void CSystemHelper::SetCapturing(int value) { sharedSysHelp()->busy = value; }

int CSystemHelper::Release() {
  SYSHELP* record = sharedSysHelp();
  if (record->notifyWindow) win::PostMessageW(record->notifyWindow, kReleasedMessage, 0, 0);
  if (!record->hook) return 1;
  const int unhooked = win::UnhookWindowsHookEx(record->hook);
  if (unhooked) {
    record->hook = 0;
    record->notifyWindow = 0;
    record->spare = 0;
  }
  return unhooked;
}

}  // namespace snapdeck
