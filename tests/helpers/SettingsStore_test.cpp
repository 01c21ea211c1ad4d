/*
 * Checks SettingsStore, which keeps key/value settings in memory and reads its file once. On each
 * set it rewrites the whole file as "key=value" lines with CRLF endings, keys in byte order and
 * values URL-encoded. When the file cannot be used — an unwritable or non-UTF-8 path, a pipe, or a
 * file over kMaxFileBytes — values live in memory only and the file is left untouched.
 * settingsFilePath is built from XDG_DATA_HOME, or from HOME when that is unset.
 */
#include "helpers/SettingsStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Every fixture test uses this file name inside its own scratch folder.
  std::string file() const { return scratch.native("QuilvanePlugin.setting").string(); }
  ScratchFolder scratch;
};

TEST_F(SettingsStoreTest, ValuesAreUrlEncodedAndReadBackUnchanged) {
  SettingsStore store(file());
  // Spaces become "+", while "=", "%", "+", "&" and non-ASCII bytes become lowercase %xx escapes.
  // A value therefore cannot break the line or key/value structure.
  store.setSetting("DownloadLastFolder", "/home/a b/\xC3\xA9t\xC3\xA9=%+&");
  EXPECT_EQ(scratch.readFile("QuilvanePlugin.setting"),
            "DownloadLastFolder=/home/a+b/%c3%a9t%c3%a9%3d%25%2b%26\r\n");
  SettingsStore again(file());
  EXPECT_EQ(again.getSetting("DownloadLastFolder"), "/home/a b/\xC3\xA9t\xC3\xA9=%+&");
}

TEST_F(SettingsStoreTest, LinesAreTrimmedAndSplitAtTheFirstEquals) {
  // Each line is trimmed at both ends and split at its first "=". A space before "=" stays in the
  // key. Lines without "=" and blank lines are skipped, a later line wins for a repeated key, a
  // bare LF also ends a line, and a malformed % escape is kept as written.
  scratch.writeFile("QuilvanePlugin.setting",
                    "  DownloadLastFolder=%2ftmp%2fx+y \t\r\n"
                    "key =blank before\r\n"
                    "two=a=b\r\n"
                    "no equals here\r\n"
                    "\r\n"
                    "late=1\r\n"
                    "late=2\n"
                    "pct=100%zz");
  SettingsStore store(file());
  EXPECT_EQ(store.getSetting("DownloadLastFolder"), "/tmp/x y");
  EXPECT_EQ(store.getSetting("key "), "blank before");
  EXPECT_EQ(store.getSetting("key"), "");
  EXPECT_EQ(store.getSetting("two"), "a=b");
  EXPECT_EQ(store.getSetting("late"), "2");
  EXPECT_EQ(store.getSetting("pct"), "100%zz");
}

TEST_F(SettingsStoreTest, SetCreatesTheFileThenRewritesItInKeyOrder) {
  SettingsStore store(file());
  store.setSetting("b", "2");
  EXPECT_EQ(scratch.readFile("QuilvanePlugin.setting"), "b=2\r\n");
  store.setSetting("a", "1");
  EXPECT_EQ(scratch.readFile("QuilvanePlugin.setting"), "a=1\r\nb=2\r\n");
  // The created file has no group or other permission bits.
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SettingsStoreTest, KeysOrderByUnsignedBytes) {
  SettingsStore store(file());
  store.setSetting("\xC3\xA9", "x");
  store.setSetting("z", "y");
  // Keys compare as unsigned bytes, so a key starting with a byte above 0x7F sorts after "z".
  EXPECT_EQ(scratch.readFile("QuilvanePlugin.setting"), "z=y\r\n\xC3\xA9=x\r\n");
}

// Later edits on disk are not seen. The first set writes out the keys read at load plus the new
// one, dropping "other" and keeping old=1.
TEST_F(SettingsStoreTest, FileIsReadOnceAndTheFirstSetKeepsItsKeys) {
  scratch.writeFile("QuilvanePlugin.setting", "old=1\r\n");
  SettingsStore store(file());
  EXPECT_EQ(store.getSetting("missing"), "");
  scratch.writeFile("QuilvanePlugin.setting", "old=changed\r\nother=3\r\n");
  EXPECT_EQ(store.getSetting("old"), "1");
  store.setSetting("new", "2");
  EXPECT_EQ(scratch.readFile("QuilvanePlugin.setting"), "new=2\r\nold=1\r\n");
}

TEST_F(SettingsStoreTest, UnwritableFileKeepsTheValueInMemory) {
  SettingsStore store(scratch.native("no/such/folder/QuilvanePlugin.setting").string());
  store.setSetting("k", "v");
  EXPECT_EQ(store.getSetting("k"), "v");
  // An empty path means there is no file at all, only memory.
  SettingsStore memoryOnly("");
  memoryOnly.setSetting("k", "w");
  EXPECT_EQ(memoryOnly.getSetting("k"), "w");
}

// The wide file calls cannot name such a folder: nothing is written into it.
TEST_F(SettingsStoreTest, APathThatIsNotUtf8KeepsTheValueInMemory) {
  // The folder name contains a byte that is not valid UTF-8.
  const std::filesystem::path folder = scratch.native("latin-\xE9");
  std::filesystem::create_directory(folder);
  SettingsStore store((folder / "QuilvanePlugin.setting").string());
  store.setSetting("k", "v");
  EXPECT_EQ(store.getSetting("k"), "v");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// What is in place of the file but is no settings file is neither waited on
// nor read whole, and never replaced: the values live in memory only.
TEST_F(SettingsStoreTest, APipeOrAnOversizedFileReadsAsEmptyAndIsLeftAlone) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    std::uintmax_t size;  // what the planted file still holds
  } cases[] = {
      {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 0},
      {"1 GiB, sparse",
       [](const std::string& path) {
         // A resize without writing makes a sparse 1 GiB file, which would be costly to read
         // whole.
         std::ofstream{path};
         std::filesystem::resize_file(path, 1u << 30);
       },
       1u << 30},
      {"a byte over the cap",
       [](const std::string& path) {
         // Five bytes of line plus kMaxFileBytes of filler puts the file past the cap.
         std::ofstream(path) << "k=v\r\n" << std::string(SettingsStore::kMaxFileBytes, '#');
       },
       SettingsStore::kMaxFileBytes + 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file());
    c.plant(file());
    SettingsStore store(file());
    EXPECT_EQ(store.getSetting("k"), "");
    store.setSetting("k", "memory");
    EXPECT_EQ(store.getSetting("k"), "memory");
    struct stat st{};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // Afterwards the pipe is still a pipe and each file keeps its planted size, which shows
    // nothing was written over them.
    EXPECT_EQ(S_ISFIFO(st.st_mode), c.size == 0);
    EXPECT_EQ(static_cast<std::uintmax_t>(st.st_size), c.size);
  }
}

TEST_F(SettingsStoreTest, AFileAtTheCapIsRead) {
  const std::string line = "k=v\r\n";
  // A file of exactly kMaxFileBytes bytes is still read.
  scratch.writeFile("QuilvanePlugin.setting", line + std::string(SettingsStore::kMaxFileBytes - line.size(), '#'));
  SettingsStore store(file());
  EXPECT_EQ(store.getSetting("k"), "v");
}

// One missing folder level under the data folder is created before the file is written.
TEST_F(SettingsStoreTest, MissingDataFolderLevelIsMade) {
  SettingsStore store(scratch.native("share/QuilvanePlugin.setting").string());
  store.setSetting("k", "v");
  EXPECT_EQ(scratch.readFile("share/QuilvanePlugin.setting"), "k=v\r\n");
}

TEST(SettingsFilePath, FollowsXdgDataHomeElseHome) {
  // The environment is process-wide, so the old XDG_DATA_HOME is saved and put back at the end for
  // later tests.
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(SettingsStore::getLocalAppDataFolder(), "/data/home/");
  EXPECT_EQ(SettingsStore::settingsFilePath(), "/data/home/QuilvanePlugin.setting");
  ::unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (home && *home) {
    // The HOME check is skipped when HOME is unset or empty.
    EXPECT_EQ(SettingsStore::getLocalAppDataFolder(), std::string(home) + "/.local/share/");
  }
  if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

}  // namespace
