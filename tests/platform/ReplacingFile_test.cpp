/*
 * Tests ReplacingFile, which writes new content under a part name in the target's folder and moves
 * it over the target only on commit, so the target holds either its old bytes or all of the new
 * ones. The fixture's start() opens a writer for "target" with "target.part" as the part name, and
 * leftovers() lists every other entry in the folder. Each test checks that a commit, a failed
 * commit or a writer destroyed without committing leaves no part file behind. Failures show up as
 * errno values read through win::lastError.
 */
#include "platform/win/ReplacingFile.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/LastError.h"
#include "tests/support/FailingCloses.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using win::ReplacingFile;

class ReplacingFileTest : public ::testing::Test {
 protected:
  ReplacingFile start(ReplacingFile::Mode mode = ReplacingFile::Mode::Private) {
    return ReplacingFile::create(scratch.wide("target"), scratch.wide("target.part"), mode);
  }
  // write reports failure through its return value, so each call is checked.
  static bool write(ReplacingFile& file, std::string_view text) { return file.write(text.data(), text.size()); }
  // Everything in the folder but the target: what a writer left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.root()))
      if (entry.path().filename() != "target") names.push_back(entry.path().filename().string());
    return names;
  }
  ScratchFolder scratch;
};

TEST_F(ReplacingFileTest, TheTargetChangesOnlyAtCommit) {
  scratch.writeFile("target", "old");
  ReplacingFile file = start();
  ASSERT_TRUE(file.isOpen());
  ASSERT_TRUE(write(file, "new "));
  ASSERT_TRUE(write(file, "text"));
  // Two writes have gone into the part file, yet the target still holds its old text until commit.
  EXPECT_EQ(scratch.readFile("target"), "old");
  ASSERT_TRUE(file.commit(ReplacingFile::Durability::Synced));
  EXPECT_EQ(scratch.readFile("target"), "new text");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ReplacingFileTest, AWriterDroppedOrFailingAtCommitLeavesTheTargetAndNoPart) {
  scratch.writeFile("target", "old");
  {
    ReplacingFile dropped = start();
    ASSERT_TRUE(write(dropped, "half"));
  }
  // Destroying a writer without a commit removes its part file and leaves the target as it was.
  EXPECT_EQ(scratch.readFile("target"), "old");
  EXPECT_TRUE(leftovers().empty());

  // A folder in the target's place cannot be replaced by a file.
  fs::remove(scratch.native("target"));
  // A folder now sits where the target file was.
  fs::create_directory(scratch.native("target"));
  {
    ReplacingFile refused = start();
    ASSERT_TRUE(write(refused, "new"));
    EXPECT_FALSE(refused.commit(ReplacingFile::Durability::Cached));
    // The rename's errno reaches the caller through lastError, and the part file is still removed.
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EISDIR));
  }
  EXPECT_TRUE(fs::is_directory(scratch.native("target")));
  EXPECT_TRUE(leftovers().empty());
}

// Whatever sits under the part name is neither written through nor
// changed: the writer moves on to the next name.
TEST_F(ReplacingFileTest, APlantedPartNameIsPassedOverAndKept) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"file", [this](const fs::path& at) { scratch.writeFile(at.filename().string(), "theirs"); }},
      {"link", [this](const fs::path& at) { fs::create_symlink(scratch.native("elsewhere"), at); }},
      {"pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path part = scratch.native("target.part");
    // The entry is planted before the writer starts, so the writer meets it when it picks its part
    // name.
    c.plant(part);
    ReplacingFile file = start();
    ASSERT_TRUE(file.isOpen());
    ASSERT_TRUE(write(file, "mine"));
    ASSERT_TRUE(file.commit(ReplacingFile::Durability::Cached));
    EXPECT_EQ(scratch.readFile("target"), "mine");
    // The writer wrote under another name and renamed it onto the target, so no "target.part.1" is
    // left afterwards.
    EXPECT_FALSE(fs::exists(scratch.native("target.part.1")));
    // "elsewhere" is never created, so the planted link was not followed.
    EXPECT_FALSE(fs::exists(scratch.native("elsewhere")));
    // symlink_status is used so that the link itself is checked rather than the path it points to.
    EXPECT_TRUE(fs::exists(fs::symlink_status(part)));
    if (fs::is_regular_file(fs::symlink_status(part))) {
      EXPECT_EQ(scratch.readFile("target.part"), "theirs");
    }
    // The planted entry is removed so that the next case starts with the part name free.
    fs::remove(part);
  }
}

TEST_F(ReplacingFileTest, PrivateOrWhatTheUmaskGives) {
  // The umask is fixed at 022, so Ordinary gives 0666 & ~022 = 0644 while Private stays 0600
  // whatever the umask.
  const mode_t saved = ::umask(022);
  for (const auto& [mode, expected] : {std::pair{ReplacingFile::Mode::Private, 0600u},
                                       std::pair{ReplacingFile::Mode::Ordinary, 0644u}}) {
    ReplacingFile file = start(mode);
    // A commit with nothing written still creates the target, empty, with the mode under test.
    ASSERT_TRUE(file.commit(ReplacingFile::Durability::Cached));
    struct stat st{};
    ASSERT_EQ(::stat(scratch.native("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, expected);
  }
  ::umask(saved);
}

// A close that reports a write that failed late (FUSE, network file
// systems) fails the commit: the target keeps the old data and no part file
// stays, whether the data was synced first or not.
TEST_F(ReplacingFileTest, ACloseThatFailsFailsTheCommit) {
  for (const auto durability : {ReplacingFile::Durability::Cached, ReplacingFile::Durability::Synced}) {
    SCOPED_TRACE(durability == ReplacingFile::Durability::Cached ? "cached" : "synced");
    scratch.writeFile("target", "old");
    {
      ReplacingFile file = start();
      ASSERT_TRUE(write(file, "new"));
      // From here on, closes of files under the scratch folder fail with EIO until the guard goes
      // out of scope.
      const FailingCloses failing(scratch.root());
      EXPECT_FALSE(file.commit(durability));
      EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EIO));
    }
    EXPECT_EQ(scratch.readFile("target"), "old");
    EXPECT_TRUE(leftovers().empty());
  }
}

// The folder is held from the start: a folder put in its place meanwhile,
// or a link to another, takes nothing.
TEST_F(ReplacingFileTest, TheFolderIsHeldFromTheStart) {
  fs::create_directory(scratch.native("in"));
  fs::create_directory(scratch.native("elsewhere"));
  ReplacingFile file = ReplacingFile::create(scratch.wide("in/target"), scratch.wide("in/target.part"),
                                             ReplacingFile::Mode::Private);
  ASSERT_TRUE(file.isOpen());
  ASSERT_TRUE(write(file, "mine"));
  // The folder is moved away and a link to another folder is put under its old name after the
  // writer was created.
  fs::rename(scratch.native("in"), scratch.native("moved"));
  fs::create_directory_symlink(scratch.native("elsewhere"), scratch.native("in"));
  ASSERT_TRUE(file.commit(ReplacingFile::Durability::Cached));
  // The commit lands in the folder that was opened at create, now called "moved".
  EXPECT_EQ(scratch.readFile("moved/target"), "mine");
  EXPECT_TRUE(fs::is_empty(scratch.native("elsewhere")));
}

TEST_F(ReplacingFileTest, ThePartLiesBesideTheTarget) {
  // A part name in a different folder from the target is refused at create with EINVAL.
  EXPECT_FALSE(ReplacingFile::create(scratch.wide("target"), scratch.wide("other/target.part"),
                                     ReplacingFile::Mode::Private)
                   .isOpen());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
  // Only one of the two may carry the long-path prefix.
  ReplacingFile file = ReplacingFile::create(scratch.wide("target"), u"\\\\?\\" + scratch.wide("target.part"),
                                             ReplacingFile::Mode::Private);
  ASSERT_TRUE(file.isOpen());
  ASSERT_TRUE(write(file, "x"));
  ASSERT_TRUE(file.commit(ReplacingFile::Durability::Cached));
  EXPECT_EQ(scratch.readFile("target"), "x");
}

TEST_F(ReplacingFileTest, BlocksOfZerosBecomeHoles) {
  const std::string zeros(1 << 20, '\0');
  ReplacingFile file = start();
  ASSERT_TRUE(write(file, zeros));
  ASSERT_TRUE(write(file, "x"));
  ASSERT_TRUE(write(file, zeros));
  ASSERT_TRUE(file.commit(ReplacingFile::Durability::Cached));
  EXPECT_EQ(scratch.readFile("target"), zeros + "x" + zeros);
  // st_blocks counts 512-byte units: the 2 MiB of zeros plus one byte must use less than 1 MiB of
  // disk.
  struct stat st{};
  ASSERT_EQ(::stat(scratch.native("target").c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);  // the zeros take no disk
}

}  // namespace
