// The look at a module file before it is loaded: any bytes in the place of
// a module, as a file cut short or damaged on its way leaves them.
//
// Checked: the look never reads outside the bytes it was given; when it
// passes an image, the header table and every segment it names lie inside
// the image (so the loader maps no page past the end of the file).

#include <link.h>

#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/win/ModuleImage.h"

namespace {

bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = [data, size](std::uint64_t offset, std::size_t length, unsigned char* out) {
    FUZZ_CHECK(inside(offset, length, size));
    std::memcpy(out, data + offset, length);
    return true;
  };
  if (!win::isWholeModuleImage(read, size)) return 0;

  ElfW(Ehdr) header;
  FUZZ_CHECK(size >= sizeof header);
  std::memcpy(&header, data, sizeof header);
  FUZZ_CHECK(header.e_phentsize == sizeof(ElfW(Phdr)));
  FUZZ_CHECK(inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), size));
  std::vector<ElfW(Phdr)> table(header.e_phnum);
  std::memcpy(table.data(), data + header.e_phoff, table.size() * sizeof(ElfW(Phdr)));
  for (const ElfW(Phdr)& segment : table) FUZZ_CHECK(inside(segment.p_offset, segment.p_filesz, size));
  return 0;
}
