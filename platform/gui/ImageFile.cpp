#include <cerrno>
#include <utility>

#include "platform/gui/internal/ImageWriters.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"

namespace win::imaging {
namespace {

// Takes the file away again, keeping the reason it failed (EIO when the
// encoder left none).
bool removeFailed(const std::string& native) {
  const std::uint32_t reason = lastError() != 0 ? lastError() : EIO;
  removeFileNative(native);
  setLastError(reason);
  return false;
}

}  // namespace

bool writeImageFile(const std::string& native, File::Access access, const std::function<bool(std::FILE*)>& encode) {
  File opened = File::openNative(native, access);
  if (!opened.isOpen()) return false;
  std::FILE* file = std::move(opened).releaseToStream("wb");
  if (file == nullptr) return removeFailed(native);
  setLastError(0);
  const bool encoded = encode(file);
  const bool closed = std::fclose(file) == 0 || failFromErrno();
  return (encoded && closed) || removeFailed(native);
}

}  // namespace win::imaging
