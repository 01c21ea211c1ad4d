#include "platform/win/ModuleImage.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/win/File.h"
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
  // File opens without waiting, so that a pipe in the module's place cannot
  // hold the page up, and refuses all but a regular file: that refusal, as
  // a bad image, says the file is no module.
  const File file = File::openNative(path, File::Access::Read);
  if (!file.isOpen()) {
    const std::uint32_t reason = lastError();
    if (reason == EISDIR || reason == EINVAL) setLastError(ENOEXEC);
    return false;
  }
  const std::optional<std::uint64_t> size = file.size();
  if (!size) return false;
  const auto read = [&file](std::uint64_t offset, std::size_t length, unsigned char* out) {
    const std::optional<std::size_t> got = file.readAt(offset, out, length);
    return got && *got == length;
  };
  if (!isWholeModuleImage(read, *size)) {
    setLastError(ENOEXEC);
    return false;
  }
  return true;
}

}  // namespace win
