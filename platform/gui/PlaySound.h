#pragma once
// Short sounds a module plays from its resources.  This headless system has
// no loudspeaker: a request is checked and recorded (tests read the log),
// and an asynchronous one returns at once as it would on Windows.

#include <vector>

#include "platform/gui/Input.h"
#include "platform/base/WinTypes.h"

namespace win {

inline constexpr DWORD SND_SYNC = 0x0000;
inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_RESOURCE = 0x00040004;

// A WAVE resource of `module` by number (SND_RESOURCE).  0 for a request
// without a module or a resource.
BOOL PlaySoundW(int resource, HINSTANCE module, DWORD flags);

class SoundLog {
 public:
  struct Played {
    int resource = 0;
    HINSTANCE module = 0;
    DWORD flags = 0;
  };
  static std::vector<Played> played();
  static void reset();
};

}  // namespace win
