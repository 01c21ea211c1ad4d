#pragma once
// The shell's "open": hands a local file to the desktop's default program
// (xdg-open, started directly, never through a command shell, and not
// waited for).  Tests switch to recording, so nothing is started.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace win {

inline constexpr int SW_SHOWNORMAL = 1;

// Results at or below 32 are failures, as on Windows.
inline constexpr std::intptr_t SE_ERR_FNF = 2;
inline constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;

// Only the default action ("open", or no verb) exists: any other verb, and
// parameters for the program, give SE_ERR_NOASSOC.  A file that does not
// exist gives SE_ERR_FNF.  Success gives a value above 32.
std::intptr_t ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file,
                            const char16_t* parameters, const char16_t* directory, int show);

class Shell {
 public:
  struct Call {
    HWND owner = 0;
    std::optional<std::u16string> verb;
    std::u16string file;
    std::optional<std::u16string> parameters;
    std::optional<std::u16string> directory;
    int show = 0;
  };
  // While on, ShellExecuteW records its calls, checks its arguments as
  // usual and starts nothing.
  static void recordOnly(bool on);
  static std::vector<Call> calls();
  static void reset();  // forget the calls (the mode stays)
};

}  // namespace win
