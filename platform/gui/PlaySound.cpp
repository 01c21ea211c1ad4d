/*
 * Records sound requests in a process-wide, mutex-guarded log instead of playing them; played
 * returns a copy of the log and reset empties it.
 */
#include "platform/gui/PlaySound.h"

#include <mutex>

namespace win {
namespace {

struct Log {
  std::mutex mutex;
  std::vector<SoundLog::Played> played;
};

Log& log() {
  static Log l;
  return l;
}

}  // namespace

BOOL PlaySoundW(int resource, HINSTANCE module, DWORD flags) {
  // All bits of SND_RESOURCE must be set; a request that fails any check is not logged.
  if (!module || resource <= 0 || (flags & SND_RESOURCE) != SND_RESOURCE) return 0;
  auto& l = log();
  const std::lock_guard lock(l.mutex);
  l.played.push_back({resource, module, flags});
  return 1;
}

std::vector<SoundLog::Played> SoundLog::played() {
  auto& l = log();
  const std::lock_guard lock(l.mutex);
  return l.played;
}

void SoundLog::reset() {
  auto& l = log();
  const std::lock_guard lock(l.mutex);
  l.played.clear();
}

}  // namespace win
