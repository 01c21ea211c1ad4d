#include "platform/win/ModuleImage.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win/LastError.h"

namespace win {
namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// The ELF header of the library this code runs in: what "this machine"
// means for the objects it loads.
const Header& ownHeader() {
  static const Header* const header = [] {
    Dl_info info{};
    ::dladdr(reinterpret_cast<const void*>(&ownHeader), &info);
    return static_cast<const Header*>(info.dli_fbase);
  }();
  return *header;
}

bool sameMachine(const Header& header) {
  const Header& own = ownHeader();
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
         header.e_ident[EI_DATA] == own.e_ident[EI_DATA] && header.e_ident[EI_VERSION] == EV_CURRENT &&
         header.e_version == EV_CURRENT && header.e_machine == own.e_machine && header.e_type == ET_DYN;
}

// [offset, offset + length) inside `size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

class FileReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {}
  bool operator()(std::uint64_t offset, std::size_t length, unsigned char* out) const {
    while (length > 0) {
      const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<std::uint64_t>(got);
      length -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool isWholeModuleImage(const ReadAt& read, std::uint64_t size) {
  Header header{};
  if (size < sizeof header || !read(0, sizeof header, reinterpret_cast<unsigned char*>(&header))) return false;
  if (!sameMachine(header)) return false;
  // The loader reads the table in entries of exactly this size.
  if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0) return false;
  const std::uint64_t tableBytes = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
  if (!inside(header.e_phoff, tableBytes, size)) return false;
  std::vector<ProgramHeader> table(header.e_phnum);
  if (!read(header.e_phoff, static_cast<std::size_t>(tableBytes), reinterpret_cast<unsigned char*>(table.data()))) {
    return false;
  }
  for (const ProgramHeader& segment : table) {
    if (!inside(segment.p_offset, segment.p_filesz, size)) return false;
  }
  return true;
}

bool isWholeModuleFile(const std::string& path) {
  // Non-blocking, so that a pipe in the module's place cannot hold the
  // page up; only a regular file goes on to be read.
  const FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return failFromErrno();
  struct stat st{};
  if (::fstat(file.fd, &st) != 0) return failFromErrno();
  if (!S_ISREG(st.st_mode) || !isWholeModuleImage(FileReader(file.fd), static_cast<std::uint64_t>(st.st_size))) {
    setLastError(ENOEXEC);
    return false;
  }
  return true;
}

}  // namespace win
