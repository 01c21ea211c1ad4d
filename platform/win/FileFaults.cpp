#include "platform/win/FileFaults.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace win::faults {
namespace {

struct CloseFault {
  std::string folder;  // resolved, ending in "/"
  std::uint32_t error = 0;
};

std::atomic<bool> armed{false};
std::mutex lock;
CloseFault closeFaults;

// The path the descriptor was opened under, as the system resolved it.
std::string pathOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
  path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return path;
}

}  // namespace

void failClosesUnder(const std::string& folder, std::uint32_t error) {
  const std::lock_guard guard(lock);
  closeFaults = {};
  if (!folder.empty()) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
    closeFaults = {std::string(resolved ? resolved.get() : folder.c_str()) + "/", error};
  }
  armed = !folder.empty();
}

std::uint32_t closeFault(int fd) noexcept {
  if (!armed.load(std::memory_order_relaxed)) return 0;
  try {
    const std::string path = pathOf(fd);
    const std::lock_guard guard(lock);
    return path.starts_with(closeFaults.folder) ? closeFaults.error : 0;
  } catch (...) {
    return 0;  // a test seam never fails a close of its own accord
  }
}

}  // namespace win::faults
