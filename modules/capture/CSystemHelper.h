#pragma once
// The record that every process loading the module shares (SYSHELP): a
// notify window, a hook, the busy flag of an open overlay and a spare
// value.  It lives in a POSIX shared-memory object of the user
// ("/snapdeck.SYSHELP.<uid>", or $SNAPDECK_SYSHELP), mapped at first use;
// where that cannot be made, a private zeroed record stands in.
// The module writes the busy flag and never reads it; it never stores a
// notify window or a hook.

#include <cstdint>

#include "platform/base/WinTypes.h"

namespace snapdeck {

struct SYSHELP {
  std::uint64_t notifyWindow;
  std::uint64_t hook;
  std::int32_t busy;
  std::int32_t padding;
  std::uint64_t spare;
};

// The shared record (never null).
SYSHELP* sharedSysHelp();

class CSystemHelper {
 public:
  static constexpr win::UINT kReleasedMessage = 0x8003;

  CSystemHelper() = default;
  CSystemHelper(const CSystemHelper&) = delete;
  CSystemHelper& operator=(const CSystemHelper&) = delete;
  virtual ~CSystemHelper() { Release(); }

  void SetCapturing(int value);
  // Tells the notify window and removes the hook, as the holder that set
  // them asked.  1 when no hook is stored, else the unhook result.
  int Release();
};

}  // namespace snapdeck
