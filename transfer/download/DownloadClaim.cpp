#include "transfer/download/DownloadClaim.h"

#include <cerrno>

#include "platform/win/LastError.h"
#include "helpers/LocalNames.h"

namespace {

// A holder may move its file away between our open and our lock; each retry
// then meets the next file of that name.
constexpr int kAttempts = 8;

}  // namespace

DownloadClaim DownloadClaim::take(std::u16string_view path) {
  const std::u16string name = toLongPath(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    win::File file = win::File::open(name, win::File::Access::OpenOrCreate);
    if (!file.isOpen() || !file.tryLockExclusive()) return DownloadClaim();
    // A lock on a file that no longer has the name holds nothing.
    if (file.isAt(name)) return DownloadClaim(std::move(file));
  }
  win::setLastError(EBUSY);
  return DownloadClaim();
}
