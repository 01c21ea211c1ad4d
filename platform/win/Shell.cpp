/*
 * Implements ShellExecuteW's open verb by starting xdg-open through posix_spawnp, with a
 * record-only mode for tests. The mode and recorded calls live in one mutex-guarded State; each
 * call copies the mode under the lock and then checks the verb, parameters and that the file
 * exists before starting anything.
 */
#include "platform/win/Shell.h"

#include <mutex>
#include <optional>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/base/AsciiText.h"
#include "platform/base/utf.h"

extern char** environ;

namespace win {
namespace {

struct State {
  std::mutex mutex;
  bool recordOnly = false;
  std::vector<Shell::Call> calls;
};

State& state() {
  static State s;
  return s;
}

std::optional<std::u16string> textOrNone(const char16_t* text) {
  if (!text) return std::nullopt;
  return std::u16string(text);
}

// A null or empty verb, or "open" in any case, is the default action.
bool isDefaultVerb(const char16_t* verb) { return !verb || !*verb || base::equalsNoCase(verb, u"open"); }

// Starts xdg-open on the path and reaps it on a helper thread, so the caller
// never waits for the program it opens.
std::intptr_t spawnOpen(const std::string& path) {
  // A relative name that begins with "-" would read as an option.
  std::string argument = path.starts_with('-') ? "./" + path : path;
  // A writable array because argv holds char*; posix_spawnp looks the program up on PATH.
  char program[] = "xdg-open";
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return SE_ERR_NOASSOC;
  // The detached thread waits for the child so it does not stay a zombie, without making the
  // caller wait.
  std::thread([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
  // Any value above 32 reports success.
  return 42;
}

}  // namespace

std::intptr_t ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file,
                            const char16_t* parameters, const char16_t* directory, int show) {
  if (!file) return SE_ERR_FNF;
  bool recordOnly = false;
  {
    auto& s = state();
    const std::lock_guard lock(s.mutex);
    recordOnly = s.recordOnly;
    if (recordOnly) {
      // Recorded before the checks below, so rejected calls appear in calls() as well.
      s.calls.push_back({owner, textOrNone(verb), file, textOrNone(parameters), textOrNone(directory), show});
    }
  }
  if (!isDefaultVerb(verb) || (parameters && *parameters)) return SE_ERR_NOASSOC;
  const std::optional<std::string> path = base::tryWideToUtf8(file);
  struct stat info {};
  // Text that does not convert to UTF-8, or a path that stat cannot reach, counts as a missing
  // file.
  if (!path || path->empty() || ::stat(path->c_str(), &info) != 0) return SE_ERR_FNF;
  if (recordOnly) return 42;
  return spawnOpen(*path);
}

void Shell::recordOnly(bool on) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.recordOnly = on;
}

std::vector<Shell::Call> Shell::calls() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.calls;
}

void Shell::reset() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.calls.clear();
}

}  // namespace win
