/*
 * Tests win::File and the path and temp-name helpers around it, on a POSIX system, using real
 * files in a fresh temporary folder for each test. The cases try each File::Access mode against
 * existing names, symbolic links, hard links, FIFOs and another user's file. They also cover the
 * permission bits a new file gets, positioned reads and writes, locks, renames, resizing,
 * long-path prefixes, embedded NULs, and the temp folder taken from TMPDIR. A refusal is checked
 * twice: the open must fail, and win::lastError must hold the POSIX errno.
 */
#include "platform/win/File.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FileSystem.h"
#include "platform/win/FilesA.h"
#include "platform/win/LastError.h"
#include "platform/win/TempNames.h"

namespace fs = std::filesystem;

namespace {

class WinFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qvwin.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the folder it
    // created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // File takes UTF-16 names, so wide converts the joined native path from UTF-8.
  std::u16string wide(const std::string& name) const { return base::utf8ToWide((root_ / name).string()); }
  fs::path root_;
};

TEST_F(WinFile, CreateNewRefusesExistingNamesAndLinks) {
  std::ofstream(root_ / "taken") << "keep";
  fs::create_symlink(root_ / "target", root_ / "link");
  // Both exclusive modes must refuse an existing regular file and a link with EEXIST.
  for (const auto access : {win::File::Access::CreateNew, win::File::Access::UpdateNew}) {
    for (const char* name : {"taken", "link"}) {
      SCOPED_TRACE(name);
      const win::File file = win::File::open(wide(name), access);
      EXPECT_FALSE(file.isOpen());
      EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EEXIST));
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "target"));  // the link was not followed
  EXPECT_EQ(fs::file_size(root_ / "taken"), 4u);
}

// What a planted name does to every mode that writes: nothing is followed,
// nothing of someone else's is written, nothing waits on a pipe, and a
// refused file keeps its content.
class WinFileWrite : public WinFile, public ::testing::WithParamInterface<win::File::Access> {};

TEST_P(WinFileWrite, PlantedNamesAreRefusedAndKept) {
  std::ofstream(root_ / "target") << "theirs";
  fs::create_symlink(root_ / "target", root_ / "link");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling");
  fs::create_hard_link(root_ / "target", root_ / "second");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  // The exclusive modes refuse every existing name with EEXIST, whatever kind of entry it is. The
  // other modes report the kind: ELOOP for a link, EPERM for a second hard link, and pipeError for
  // a FIFO.
  const bool exclusive = GetParam() == win::File::Access::CreateNew ||
                         GetParam() == win::File::Access::CreateNewOrdinary ||
                         GetParam() == win::File::Access::UpdateNew;
  // A pipe without a reader cannot be opened for writing alone; opened for
  // reading and writing it is refused as no regular file.
  const int pipeError = GetParam() == win::File::Access::Update ? EINVAL : ENXIO;
  const struct {
    const char* name;
    int error;
  } cases[] = {{"link", exclusive ? EEXIST : ELOOP},
               {"dangling", exclusive ? EEXIST : ELOOP},
               {"second", exclusive ? EEXIST : EPERM},
               {"pipe", exclusive ? EEXIST : pipeError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const win::File file = win::File::open(wide(c.name), GetParam());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(c.error));
  }
  // "nowhere" is still absent, so the dangling link was not followed to create its target.
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  std::ifstream in(root_ / "target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}

// Maps each enum value to a name for the instantiated test. names is indexed by the enum's value,
// so it must list the modes in declaration order; for example, index 4 is CreateNew.
std::string accessName(const ::testing::TestParamInfo<win::File::Access>& info) {
  constexpr const char* names[] = {"Read",      "CreateTruncate",    "CreateTruncatePrivate", "OpenOrCreate",
                                   "CreateNew", "CreateNewOrdinary", "Update",                "UpdateNew"};
  return names[static_cast<int>(info.param)];
}

// Read is not listed because it never writes. accessName supplies the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(EveryWriteMode, WinFileWrite,
                         ::testing::Values(win::File::Access::CreateTruncate,
                                           win::File::Access::CreateTruncatePrivate, win::File::Access::OpenOrCreate,
                                           win::File::Access::CreateNew, win::File::Access::CreateNewOrdinary,
                                           win::File::Access::Update, win::File::Access::UpdateNew),
                         accessName);

// The modes that keep or empty an existing file write only the user's own.
TEST_F(WinFile, AFileOfAnotherUserIsRefusedAndKept) {
  std::ofstream(root_ / "foreign") << "theirs";
  ::chmod((root_ / "foreign").c_str(), 0666);
  // Giving a file to another uid needs privilege, so without it the test is skipped rather than
  // failed.
  if (::chown((root_ / "foreign").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give a file away";
  for (const auto access : {win::File::Access::CreateTruncate, win::File::Access::CreateTruncatePrivate,
                            win::File::Access::OpenOrCreate, win::File::Access::Update}) {
    SCOPED_TRACE(static_cast<int>(access));
    const win::File file = win::File::open(wide("foreign"), access);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EPERM));
    // A size of 6 is the length of "theirs", so no mode emptied the file even though its open was
    // refused.
    EXPECT_EQ(fs::file_size(root_ / "foreign"), 6u);
  }
}

TEST_F(WinFile, ANewFileTakesTheUmaskOrStaysPrivate) {
  // Under umask 027, a mode of 0666 becomes 0640, which is what the modes that follow the umask
  // must give. The private modes must give 0600 whatever the umask is.
  const mode_t old = ::umask(027);
  const struct {
    const char* name;
    win::File::Access access;
    mode_t mode;
  } cases[] = {{"truncate", win::File::Access::CreateTruncate, 0640},
               {"append", win::File::Access::OpenOrCreate, 0640},
               {"ordinary", win::File::Access::CreateNewOrdinary, 0640},
               {"private", win::File::Access::CreateNew, 0600},
               {"update", win::File::Access::Update, 0600},
               {"truncate-private", win::File::Access::CreateTruncatePrivate, 0600},
               {"update-new", win::File::Access::UpdateNew, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(win::File::open(wide(c.name), c.access).isOpen());
    struct stat st{};
    ASSERT_EQ(::stat((root_ / c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
  }
  ::umask(old);
}

TEST_F(WinFile, CreateTruncateEmptiesWhatOpenOrCreateKeeps) {
  std::ofstream(root_ / "mine") << "old content";
  win::File file = win::File::open(wide("mine"), win::File::Access::CreateTruncate);
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 0u);
  // kept is opened before the write through file and reports size 3 after it. So OpenOrCreate did
  // not empty the file, and both opens see the same data.
  win::File kept = win::File::open(wide("mine"), win::File::Access::OpenOrCreate);
  ASSERT_TRUE(file.write("new", 3));
  ASSERT_TRUE(kept.isOpen());
  EXPECT_EQ(kept.size(), 3u);
}

// The private form empties an existing file as well, and keeps its mode.
TEST_F(WinFile, CreateTruncatePrivateEmptiesAndKeepsTheMode) {
  std::ofstream(root_ / "mine") << "old content";
  ::chmod((root_ / "mine").c_str(), 0644);
  const win::File file = win::File::open(wide("mine"), win::File::Access::CreateTruncatePrivate);
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 0u);
  // The existing 0644 stays as it is and is not narrowed to 0600 the way a newly made private file
  // would be.
  EXPECT_EQ(fs::status(root_ / "mine").permissions(), fs::perms(0644));
}

TEST_F(WinFile, ReadAtKeepsThePosition) {
  std::ofstream(root_ / "f") << "abcdefgh";
  win::File file = win::File::open(wide("f"), win::File::Access::Read);
  ASSERT_TRUE(file.isOpen());
  char two[2];
  ASSERT_EQ(file.read(two, 2), 2u);
  char four[4];
  // readAt at offset 4 does not move the position, so the next read carries on from offset 2 and
  // gets "cd".
  ASSERT_EQ(file.readAt(4, four, 4), 4u);
  EXPECT_EQ(std::string(four, 4), "efgh");
  ASSERT_EQ(file.read(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "cd");
  // A read that starts past the end returns 0 bytes rather than failing.
  EXPECT_EQ(file.readAt(100, four, 4), 0u);
}

TEST_F(WinFile, WriteAtKeepsThePositionAndLeavesAHoleOfZeros) {
  win::File file = win::File::open(wide("f"), win::File::Access::UpdateNew);
  ASSERT_TRUE(file.isOpen());
  ASSERT_EQ(file.write("ab", 2), 2u);
  // The file is 2 bytes long, so writing at 6 leaves offsets 2 to 5 as a hole. The later write
  // fills 2 and 3, and the check below reads 4 and 5 back as zeros.
  ASSERT_EQ(file.writeAt(6, "gh", 2), 2u);  // past the end
  ASSERT_EQ(file.writeAt(0, "A", 1), 1u);   // before the position
  ASSERT_EQ(file.write("cd", 2), 2u);       // still where the first write ended
  char bytes[8];
  ASSERT_EQ(file.readAt(0, bytes, 8), 8u);
  EXPECT_EQ(std::string(bytes, 8), std::string("Abcd\0\0gh", 8));
  // An offset at the largest value leaves no room for even one byte, so the write is refused with
  // EINVAL.
  EXPECT_FALSE(file.writeAt(std::numeric_limits<std::uint64_t>::max(), "x", 1));
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
}

TEST_F(WinFile, RemoveFileNativeTakesTheLinkNotItsTarget) {
  std::ofstream(root_ / "target") << "keep";
  fs::create_symlink(root_ / "target", root_ / "link");
  EXPECT_TRUE(win::removeFileNative((root_ / "link").string()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  EXPECT_TRUE(fs::exists(root_ / "target"));
  // The second removal fails with ENOENT because the first removed the link, while the target was
  // kept.
  EXPECT_FALSE(win::removeFileNative((root_ / "link").string()));
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ENOENT));
}

// The lock belongs to one open of the file: a second open, of this process
// or another, cannot take it until the first is closed.
TEST_F(WinFile, OneOpenAtATimeHoldsTheLock) {
  win::File first = win::File::open(wide("f"), win::File::Access::OpenOrCreate);
  // Both opens succeed: only the lock is exclusive, not the opening.
  win::File second = win::File::open(wide("f"), win::File::Access::OpenOrCreate);
  ASSERT_TRUE(first.isOpen() && second.isOpen());
  EXPECT_TRUE(first.tryLockExclusive());
  EXPECT_FALSE(second.tryLockExclusive());
  // The held lock makes the second attempt fail with EBUSY. Closing first releases the lock, so
  // second can then take it.
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EBUSY));
  first.close();
  EXPECT_TRUE(second.tryLockExclusive());
}

TEST_F(WinFile, IsAtFollowsTheNameNotTheFile) {
  win::File file = win::File::open(wide("f"), win::File::Access::OpenOrCreate);
  ASSERT_TRUE(file.isOpen());
  EXPECT_TRUE(file.isAt(wide("f")));
  fs::rename(root_ / "f", root_ / "g");
  // isAt checks whether a name currently refers to this open file. After the rename "g" does and
  // "f" does not, and a new file made under "f" is still a different file.
  EXPECT_TRUE(file.isAt(wide("g")));
  EXPECT_FALSE(file.isAt(wide("f")));
  std::ofstream(root_ / "f") << "another file";
  EXPECT_FALSE(file.isAt(wide("f")));
}

TEST_F(WinFile, ResizeCutsOrGrowsWithZeros) {
  win::File file = win::File::open(wide("f"), win::File::Access::Update);
  ASSERT_TRUE(file.write("abcdef", 6));
  // Shrinking to 3 drops "def", and growing to 5 adds two zero bytes after "abc".
  ASSERT_TRUE(file.resize(3));
  EXPECT_EQ(file.size(), 3u);
  ASSERT_TRUE(file.resize(5));
  char bytes[5];
  ASSERT_EQ(file.readAt(0, bytes, 5), 5u);
  EXPECT_EQ(std::string(bytes, 5), std::string("abc\0\0", 5));
}

TEST_F(WinFile, LongPathPrefixIsIgnored) {
  std::ofstream(root_ / "f") << "x";
  EXPECT_EQ(win::nativePath(u"\\\\?\\" + wide("f")), (root_ / "f").string());
  EXPECT_TRUE(win::File::open(u"\\\\?\\" + wide("f"), win::File::Access::Read).isOpen());
}

TEST_F(WinFile, EmbeddedNulIsRefused) {
  const std::u16string withNul = wide("a") + std::u16string(1, u'\0') + u"b";
  // An embedded NUL would cut a native path short, so nativePath returns no value and sets EINVAL.
  EXPECT_FALSE(win::nativePath(withNul).has_value());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
}

TEST(WinTempFolder, FromEnvironmentWithFinalSeparator) {
  const char* old = std::getenv("TMPDIR");
  // The value is copied into saved before setenv can replace the string that getenv pointed to.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/some/where", 1);
  // A final separator is added only when it is missing. With TMPDIR unset the folder is /tmp/.
  EXPECT_EQ(win::tempFolder(), u"/some/where/");
  ::setenv("TMPDIR", "/some/where/", 1);
  EXPECT_EQ(win::tempFolder(), u"/some/where/");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(win::tempFolder(), u"/tmp/");
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
}

// A $TMPDIR that wide paths cannot carry is not swapped for another folder:
// files would land where the user did not ask for them.
TEST(WinTempFolder, NotValidUtf8GivesNoFolderAndNoName) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/tmp/caf\xe9", 1);
  // lastError is cleared first, so an EILSEQ seen afterwards can only come from tempFolder.
  win::setLastError(0);
  EXPECT_EQ(win::tempFolder(), u"");
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EILSEQ));
  // Making a temp path or a temp name gives an empty string rather than falling back to another
  // folder, and GetTempPathA returns 0.
  EXPECT_EQ(win::makeTempPath(u"Snd", false), u"");
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EILSEQ));
  EXPECT_EQ(win::randomTempName(u"Snd", u"1.wav"), u"");
  char folder[win::MAX_PATH + 1] = {};
  EXPECT_EQ(win::GetTempPathA(sizeof folder, folder), 0u);
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
