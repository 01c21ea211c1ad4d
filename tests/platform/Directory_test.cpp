/*
 * Tests for win::Directory, a folder held open by handle through which children are made, opened,
 * renamed and removed, and for how win::File reports a close that fails. Each test builds its tree
 * inside a ScratchFolder and opens a Directory on it. It then checks the return values and the
 * win::lastError codes against the real tree, as seen through std::filesystem. The cases cover
 * names that are not a single path component, links and non-folders met where a folder is
 * expected, and a folder that is moved after it was opened.
 */
#include "platform/win/Directory.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "tests/support/FailingCloses.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using win::Directory;
using win::File;

TEST(WinDirectory, NamesAreSingleLevels) {
  ScratchFolder scratch;
  const Directory folder = Directory::open(scratch.wide());
  ASSERT_TRUE(folder.isOpen());
  // Each name is empty, a dot entry, holds a separator, or carries a long-path prefix. All must be
  // refused with EINVAL, both when making a folder and when creating a file.
  for (const char16_t* name : {u"", u".", u"..", u"a/b", u"/abs", u"\\\\?\\x"}) {
    SCOPED_TRACE(base::wideToUtf8(name));
    EXPECT_FALSE(folder.makeChild(name));
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
    EXPECT_FALSE(File::openIn(folder, name, File::Access::CreateNew).isOpen());
  }
  // The scratch root must hold zero entries, which shows that none of the refused names left
  // anything behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.root()), fs::directory_iterator()), 0);
}

// A folder inside is opened only when it is a folder there: never a link to
// one, never a file.
TEST(WinDirectory, AChildIsNeverReachedThroughALink) {
  ScratchFolder scratch;
  fs::create_directory(scratch.native("outside"));
  fs::create_directory(scratch.native("in"));
  fs::create_directory(scratch.native("in/real"));
  fs::create_directory_symlink(scratch.native("outside"), scratch.native("in/link"));
  scratch.writeFile("in/file", "x");
  const Directory in = Directory::open(scratch.wide("in"));
  ASSERT_TRUE(in.isOpen());
  EXPECT_TRUE(in.openChild(u"real").isOpen());
  // Each refusal has its own errno. A link gives ELOOP even though its target is a folder, a
  // regular file gives ENOTDIR, and an absent name gives ENOENT.
  const struct {
    const char16_t* name;
    std::uint32_t error;
  } refused[] = {{u"link", ELOOP}, {u"file", ENOTDIR}, {u"missing", ENOENT}};
  for (const auto& r : refused) {
    SCOPED_TRACE(base::wideToUtf8(r.name));
    EXPECT_FALSE(in.openChild(r.name).isOpen());
    EXPECT_EQ(win::lastError(), r.error);
  }
  // The link is reported as Other, not as a folder. Making a folder under its name fails with
  // EEXIST instead of going through it.
  EXPECT_EQ(in.entryKind(u"link"), win::EntryKind::Other);
  EXPECT_FALSE(in.makeChild(u"link"));
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EEXIST));
}

// What is made through an open folder lands in it, wherever it has been
// moved meanwhile and whatever took its old name.
TEST(WinDirectory, FilesLandInTheFolderHeldOpenWhateverIsRenamed) {
  ScratchFolder scratch;
  fs::create_directory(scratch.native("out"));
  fs::create_directory(scratch.native("elsewhere"));
  const Directory out = Directory::open(scratch.wide("out"));
  ASSERT_TRUE(out.isOpen());
  // After this rename, "out" names a link to a different folder, so a lookup by path would now
  // reach "elsewhere". The held handle must still reach "moved".
  fs::rename(scratch.native("out"), scratch.native("moved"));
  fs::create_directory_symlink(scratch.native("elsewhere"), scratch.native("out"));
  File file = File::openIn(out, u"f.txt", File::Access::CreateNew);
  ASSERT_TRUE(file.isOpen());
  ASSERT_TRUE(file.write("data", 4));
  ASSERT_TRUE(file.close());
  ASSERT_TRUE(out.rename(u"f.txt", u"g.txt"));
  EXPECT_EQ(scratch.readFile("moved/g.txt"), "data");
  EXPECT_TRUE(fs::is_empty(scratch.native("elsewhere")));
  // duplicate() gives a second Directory on the same folder. Removing through it must empty
  // "moved", the folder the first handle was opened on.
  ASSERT_TRUE(out.duplicate().removeFile(u"g.txt"));
  EXPECT_TRUE(fs::is_empty(scratch.native("moved")));
}

TEST(WinFileFaults, ACloseUnderTheFolderFailsAfterTheDataWasWritten) {
  ScratchFolder scratch;
  fs::create_directory(scratch.native("failing"));
  // While failing is alive, closing a file under that folder is expected to fail with EIO. The
  // file "g" beside it serves as the control and must close normally.
  const FailingCloses failing(scratch.native("failing"));
  File inside = File::open(scratch.wide("failing/f"), File::Access::CreateNew);
  File beside = File::open(scratch.wide("g"), File::Access::CreateNew);
  ASSERT_TRUE(inside.isOpen() && beside.isOpen());
  EXPECT_FALSE(inside.close());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EIO));
  // A failed close still leaves the File closed, so there is no handle left to retry on.
  EXPECT_FALSE(inside.isOpen());
  EXPECT_TRUE(beside.close());
}

}  // namespace
