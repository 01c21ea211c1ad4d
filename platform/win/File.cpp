#include "platform/win/File.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/win/Directory.h"
#include "platform/win/FileFaults.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"

namespace win {
namespace {

int openFlags(File::Access access) {
  // O_NONBLOCK only keeps open() from waiting on a pipe before the kind
  // check below; it is cleared again for the regular file.  No mode
  // truncates at open: that waits until the file has been checked.
  // O_NOCTTY keeps a terminal named here from becoming the process's own
  // before it is refused.
  const int common = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const int write = common | O_NOFOLLOW | O_CREAT;
  switch (access) {
    case File::Access::Read: return common | O_RDONLY;
    case File::Access::CreateTruncate:
    case File::Access::CreateTruncatePrivate:
    case File::Access::OpenOrCreate: return write | O_WRONLY;
    case File::Access::CreateNew:
    case File::Access::CreateNewOrdinary: return write | O_WRONLY | O_EXCL;
    case File::Access::Update: return write | O_RDWR;
    case File::Access::UpdateNew: return write | O_RDWR | O_EXCL;
  }
  return common | O_RDONLY;
}

mode_t createMode(File::Access access) {
  switch (access) {
    case File::Access::CreateNew:
    case File::Access::CreateTruncatePrivate:
    case File::Access::Update:
    case File::Access::UpdateNew: return 0600;
    case File::Access::Read:
    case File::Access::CreateTruncate:
    case File::Access::OpenOrCreate:
    case File::Access::CreateNewOrdinary: break;
  }
  return 0666;
}

bool truncatesAtOpen(File::Access access) {
  return access == File::Access::CreateTruncate || access == File::Access::CreateTruncatePrivate;
}

// A file to be written must be the caller's own and have no other name: a
// hard link planted beside the target would otherwise be changed in place.
bool checkWritable(const struct stat& st) {
  if (st.st_uid == ::geteuid() && st.st_nlink <= 1) return true;
  setLastError(EPERM);
  return false;
}

// Refuses anything but a regular file (and, for writing, one that is not
// the caller's alone) and makes the descriptor blocking.
bool checkFile(int fd, File::Access access) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return failFromErrno();
  if (!S_ISREG(st.st_mode)) {
    setLastError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return false;
  }
  if (access != File::Access::Read && !checkWritable(st)) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failFromErrno();
  return true;
}

bool emptyFile(int fd) { return ::ftruncate(fd, 0) == 0 || failFromErrno(); }

bool fitsOffset(std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}

// True when every byte of [offset, offset + count) has an offset the system
// takes; EINVAL otherwise.
bool fitsRange(std::uint64_t offset, std::size_t count) {
  if (fitsOffset(offset) && count <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - offset)
    return true;
  setLastError(EINVAL);
  return false;
}

// Repeats one system read or write until count bytes have moved, the file
// ends (a step of 0) or the system fails.  A failure after some bytes keeps
// them and lets the next call report it.
template <class Step>
std::optional<std::size_t> moveAll(std::size_t count, Step step) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t moved = step(done);
    if (moved == 0) break;
    if (moved < 0) {
      if (errno == EINTR) continue;
      failFromErrno();
      if (done == 0) return std::nullopt;
      break;
    }
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

}  // namespace

File File::open(std::u16string_view path, Access access) {
  const auto native = nativePath(path);
  if (!native) return File();
  return openNative(*native, access);
}

File File::openNative(const std::string& native, Access access) { return openAt(AT_FDCWD, native.c_str(), access); }

File File::openIn(const Directory& folder, std::u16string_view name, Access access) {
  const auto native = nativeLevel(name);
  if (!native) return File();
  return openAt(folder.fd_, native->c_str(), access);
}

File File::openAt(int folder, const char* native, Access access) {
  int fd = -1;
  do {
    fd = ::openat(folder, native, openFlags(access), createMode(access));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failFromErrno();
    return File();
  }
  File file(fd);
  if (!checkFile(fd, access) || (truncatesAtOpen(access) && !emptyFile(fd))) {
    const std::uint32_t reason = lastError();
    file.close();
    setLastError(reason);
    return File();
  }
  if (access == Access::Read) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool File::close() noexcept {
  if (fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  const std::uint32_t fault = faults::closeFault(fd);
  // close() is not retried on EINTR: the descriptor is gone either way.
  if (::close(fd) != 0 && errno != EINTR) return failFromErrno();
  if (fault == 0) return true;
  setLastError(fault);
  return false;
}

std::optional<std::uint64_t> File::size() const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) {
    failFromErrno();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

bool File::resize(std::uint64_t size) {
  if (!fitsOffset(size)) {
    setLastError(EINVAL);
    return false;
  }
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || failFromErrno();
}

bool File::tryLockExclusive() {
  int result = 0;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno == EWOULDBLOCK) {
    setLastError(EBUSY);
    return false;
  }
  return failFromErrno();
}

bool File::isAt(std::u16string_view path) const {
  const auto native = nativePath(path);
  if (!native) return false;
  struct stat mine{}, named{};
  if (::fstat(fd_, &mine) != 0 || ::lstat(native->c_str(), &named) != 0) return failFromErrno();
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

std::optional<std::uint64_t> File::seek(std::uint64_t offset) {
  if (!fitsOffset(offset)) {
    setLastError(EINVAL);
    return std::nullopt;
  }
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) {
    failFromErrno();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> File::seekToEnd() {
  const off_t at = ::lseek(fd_, 0, SEEK_END);
  if (at < 0) {
    failFromErrno();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(at);
}

std::optional<std::size_t> File::read(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  return moveAll(count, [&](std::size_t done) { return ::read(fd_, out + done, count - done); });
}

std::optional<std::size_t> File::readAt(std::uint64_t offset, void* buffer,
                                        std::size_t count) const {
  if (!fitsRange(offset, count)) return std::nullopt;
  auto* out = static_cast<unsigned char*>(buffer);
  return moveAll(count, [&](std::size_t done) {
    return ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
  });
}

std::optional<std::size_t> File::write(const void* bytes, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  return moveAll(count, [&](std::size_t done) { return ::write(fd_, in + done, count - done); });
}

std::optional<std::size_t> File::writeAt(std::uint64_t offset, const void* bytes, std::size_t count) {
  if (!fitsRange(offset, count)) return std::nullopt;
  const auto* in = static_cast<const unsigned char*>(bytes);
  return moveAll(count, [&](std::size_t done) {
    return ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
  });
}

bool File::truncate(std::uint64_t size) { return resize(size) && seek(size).has_value(); }

bool File::sync() { return ::fsync(fd_) == 0 || failFromErrno(); }

std::FILE* File::releaseToStream(const char* mode) && {
  if (fd_ < 0) {
    setLastError(EBADF);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd_, mode);
  if (stream == nullptr) {
    failFromErrno();
    close();
    return nullptr;
  }
  fd_ = -1;
  return stream;
}

}  // namespace win
