/*
 * Carries out the Directory operations with the *at system calls on the folder's own descriptor,
 * so every name resolves against that descriptor rather than a path. Each member first passes its
 * name through nativeLevel, which rejects anything but one level. System failures reach the last
 * error through failFromErrno. Moves hand the descriptor over and leave -1 behind, so only one
 * object ever closes it.
 */
#include "platform/win/Directory.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/win/LastError.h"

namespace win {
namespace {

// O_DIRECTORY makes a non-folder fail with ENOTDIR. O_CLOEXEC keeps the descriptor out of programs
// started by exec.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Records errno as the last error and gives a Directory whose isOpen is false.
Directory failedDirectory() {
  failFromErrno();
  return Directory();
}

}  // namespace

std::optional<std::string> nativeLevel(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." || name.find(kPathSeparator) != std::u16string_view::npos ||
      name.starts_with(kLongPathPrefix)) {
    setLastError(EINVAL);
    return std::nullopt;
  }
  return nativePath(name);
}

Directory Directory::open(std::u16string_view path) {
  const auto native = nativePath(path);
  if (!native) return Directory();
  const int fd = ::open(native->c_str(), kFolderFlags);
  return fd < 0 ? failedDirectory() : Directory(fd);
}

Directory::~Directory() { close(); }

Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The self-move check stops close() from dropping the descriptor it would then take back.
Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Directory::close() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Directory Directory::duplicate() const {
  // F_DUPFD_CLOEXEC sets close-on-exec together with the duplication, with no gap in between.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? failedDirectory() : Directory(fd);
}

Directory Directory::openChild(std::u16string_view name) const {
  const auto native = nativeLevel(name);
  if (!native) return Directory();
  // O_NOFOLLOW makes a link at name fail instead of being followed, so the result always lies
  // inside this folder.
  const int fd = ::openat(fd_, native->c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd >= 0) return Directory(fd);
  // The system calls a link there "not a folder"; the reason is the link.
  struct stat st{};
  if (errno == ENOTDIR && ::fstatat(fd_, native->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    errno = ELOOP;
  return failedDirectory();
}

bool Directory::makeChild(std::u16string_view name, std::uint32_t mode) const {
  const auto native = nativeLevel(name);
  if (!native) return false;
  // When mkdirat fails, failFromErrno's result becomes the return value.
  return ::mkdirat(fd_, native->c_str(), static_cast<mode_t>(mode)) == 0 || failFromErrno();
}

EntryKind Directory::entryKind(std::u16string_view name) const {
  const auto native = nativeLevel(name);
  if (!native) return EntryKind::Missing;
  struct stat st{};
  // AT_SYMLINK_NOFOLLOW describes the link itself, so a link to a file comes out as Other, not
  // File.
  if (::fstatat(fd_, native->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    failFromErrno();
    return EntryKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

bool Directory::rename(std::u16string_view from, std::u16string_view to) const {
  const auto nativeFrom = nativeLevel(from);
  const auto nativeTo = nativeLevel(to);
  if (!nativeFrom || !nativeTo) return false;
  // Both names are checked before anything moves. Both resolve against the same descriptor, so the
  // entry never leaves this folder.
  return ::renameat(fd_, nativeFrom->c_str(), fd_, nativeTo->c_str()) == 0 || failFromErrno();
}

bool Directory::removeFile(std::u16string_view name) const {
  const auto native = nativeLevel(name);
  if (!native) return false;
  // Without AT_REMOVEDIR, unlinkat refuses a folder.
  return ::unlinkat(fd_, native->c_str(), 0) == 0 || failFromErrno();
}

}  // namespace win
