/*
 * Tests the check that decides whether bytes form a whole shared object for this machine before
 * the loader maps them. Image builds a minimal ELF header taken from the running test program,
 * with two loadable segments, and writes it into a zero-filled buffer of a chosen size. whole()
 * passes that buffer to isWholeModuleImage through a read callback that refuses any range outside
 * it. Each case changes one field or the size from a valid image and expects refusal. The file
 * test writes such images to a scratch folder and checks that isWholeModuleFile sets the last
 * error and that LoadLibraryA refuses the same files.
 */
#include "platform/win/ModuleImage.h"

#include <link.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/LastError.h"
#include "platform/win/Library.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// A small shared object of this machine, headers only: the ELF header, a
// table of two segments and 4 KiB of segment bytes after it.
struct Image {
  Header header{};
  ProgramHeader segments[2]{};
  std::uint64_t size = 0;

  Image() {
    // This machine's class, byte order and machine, as the running test
    // program was built for them.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    // Only the identity bytes and the machine field need to come from the real executable; the
    // fields below are overwritten.
    self.read(reinterpret_cast<char*>(&header), sizeof header);
    header.e_type = ET_DYN;
    // The segment table is placed directly after the ELF header.
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ProgramHeader);
    header.e_phnum = 2;
    segments[0] = ProgramHeader{PT_LOAD, PF_R | PF_X, 0, 0, 0, 4096, 4096, 4096};
    // The second segment starts at file offset 4096 and holds 1000 file bytes, so it ends at 5096.
    segments[1] = ProgramHeader{PT_LOAD, PF_R | PF_W, 4096, 8192, 8192, 1000, 2000, 4096};
    // 4096 + 1000: the buffer ends exactly where the last segment does.
    size = 5096;
  }

  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out(static_cast<std::size_t>(size), 0);
    const auto* headerBytes = reinterpret_cast<const unsigned char*>(&header);
    // Only as much of the header as fits is copied, so size 20 cuts inside it.
    std::copy_n(headerBytes, std::min<std::size_t>(sizeof header, out.size()), out.begin());
    // The table is written only if it fits whole; otherwise those bytes stay zero.
    if (out.size() >= sizeof header + sizeof segments) std::memcpy(out.data() + sizeof header, segments, sizeof segments);
    return out;
  }

  bool whole() const {
    const std::vector<unsigned char> data = bytes();
    return win::isWholeModuleImage(
        [&data](std::uint64_t offset, std::size_t length, unsigned char* out) {
          // Comparing length with the bytes left after offset, rather than adding offset and
          // length, cannot overflow.
          if (offset > data.size() || length > data.size() - offset) return false;
          std::memcpy(out, data.data() + offset, length);
          return true;
        },
        data.size());
  }
};

// In the wrapping case, offset 4096 plus a size of nearly 2^64 overflows 64 bits. In the cut case,
// a size of 5000 ends 96 bytes before the segment does.
TEST(ModuleImage, OnlyAWholeSharedObjectOfThisMachinePasses) {
  const struct {
    const char* what;
    std::function<void(Image&)> change;
    bool whole;
  } cases[] = {
      {"the image as made", [](Image&) {}, true},
      {"a segment reaching one byte past the end", [](Image& i) { i.segments[1].p_filesz = 1001; }, false},
      {"a segment starting past the end", [](Image& i) { i.segments[1].p_offset = 6000; i.segments[1].p_filesz = 0; },
       false},
      {"a segment whose end wraps around", [](Image& i) { i.segments[1].p_filesz = ~std::uint64_t{0} - 100; }, false},
      {"cut inside the last segment", [](Image& i) { i.size = 5000; }, false},
      {"cut inside the header table", [](Image& i) { i.size = sizeof(Header) + 10; }, false},
      {"cut inside the ELF header", [](Image& i) { i.size = 20; }, false},
      {"empty", [](Image& i) { i.size = 0; }, false},
      {"a header table past the end", [](Image& i) { i.header.e_phoff = 5090; }, false},
      {"no segments at all", [](Image& i) { i.header.e_phnum = 0; }, false},
      {"table entries of another size", [](Image& i) { i.header.e_phentsize = sizeof(ProgramHeader) - 4; }, false},
      {"another machine", [](Image& i) { i.header.e_machine = i.header.e_machine == EM_ARM ? EM_386 : EM_ARM; }, false},
      {"the other word size",
       [](Image& i) { i.header.e_ident[EI_CLASS] = i.header.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64; },
       false},
      {"the other byte order",
       [](Image& i) { i.header.e_ident[EI_DATA] = i.header.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB; },
       false},
      {"a program, not a shared object", [](Image& i) { i.header.e_type = ET_EXEC; }, false},
      {"an object file", [](Image& i) { i.header.e_type = ET_REL; }, false},
      {"no ELF magic", [](Image& i) { i.header.e_ident[EI_MAG1] = 'X'; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh image for each case keeps one change from carrying into the next.
    Image image;
    c.change(image);
    EXPECT_EQ(image.whole(), c.whole);
  }
}

// What the loader would map from a file goes through the same check: a
// file that is not a whole object of this machine never reaches dlopen.
TEST(ModuleImage, FilesThatAreNoWholeObjectAreRefusedBeforeLoading) {
  ScratchFolder folder;
  const auto write = [&folder](const char* name, const std::vector<unsigned char>& bytes) {
    std::ofstream(folder.native(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return folder.native(name).string();
  };
  Image whole;
  Image cut;
  // 5000 bytes, 96 short of where the second segment ends.
  cut.size = 5000;
  const std::string text = write("notes.so", {'n', 'o', 't', 'e', 's', '\n'});
  const std::string cutShort = write("cut.so", cut.bytes());
  // A directory with a library's name must also be refused.
  std::filesystem::create_directory(folder.native("folder.so"));

  EXPECT_TRUE(win::isWholeModuleFile(write("whole.so", whole.bytes())));
  for (const std::string& path : {text, cutShort, folder.native("folder.so").string()}) {
    SCOPED_TRACE(path);
    // Clearing the error first means the ENOEXEC seen below can only come from this call.
    win::setLastError(0);
    EXPECT_FALSE(win::isWholeModuleFile(path));
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ENOEXEC));
    EXPECT_EQ(win::LoadLibraryA(path), nullptr);
  }
  // A file that does not exist reports ENOENT rather than ENOEXEC.
  EXPECT_FALSE(win::isWholeModuleFile(folder.native("missing.so").string()));
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ENOENT));
}

}  // namespace
