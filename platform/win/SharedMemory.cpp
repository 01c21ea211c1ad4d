#include "platform/win/SharedMemory.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/LastError.h"

namespace win {
namespace {

// The object must be the caller's own and hold at least `size` bytes.
bool readyToMap(int fd, std::size_t size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failFromErrno();
  if (info.st_uid != ::getuid()) {
    setLastError(EPERM);
    return false;
  }
  if (static_cast<std::size_t>(info.st_size) >= size) return true;
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0 || failFromErrno();
}

}  // namespace

void* mapSharedMemory(const std::string& name, std::size_t size) {
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0) {
    failFromErrno();
    return nullptr;
  }
  void* memory = MAP_FAILED;
  if (readyToMap(fd, size)) {
    memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) failFromErrno();
  }
  // The mapping keeps the object; the descriptor is no longer needed.
  const std::uint32_t reason = lastError();
  ::close(fd);
  setLastError(reason);
  return memory == MAP_FAILED ? nullptr : memory;
}

}  // namespace win
