/*
 * Tests win::makeTempPath with the temp folder pointed at a scratch folder. It creates an empty
 * file with mode 0600, or an empty folder with mode 0700 whose path ends in a separator. The name
 * is at most the first three characters of the prefix, then four upper-case hex digits, then
 * ".tmp". When the temp location is missing or is a plain file, it returns an empty string; a
 * missing location also gives ENOENT as the last error and is not created.
 */
#include "platform/win/TempNames.h"

#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/win/LastError.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using win::makeTempPath;

// Paths come back as UTF-16, while the filesystem calls and regexes here take UTF-8.
std::string narrow(const std::u16string& wide) { return base::wideToUtf8(wide); }

unsigned permissions(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits, so only permission bits are compared.
  return st.st_mode & 07777;
}

class MakeTempPath : public ::testing::Test {
 protected:
  // scratch is declared before tmpdir, so the override is built on an existing root and undone
  // before the folder is removed.
  ScratchFolder scratch;
  TempDirOverride tmpdir{scratch.root()};
  const std::string root = scratch.root().string();
};

TEST_F(MakeTempPath, FileNameIsCreatedEmptyAndPrivate) {
  const std::u16string path = makeTempPath(u"qvupload", false);
  ASSERT_FALSE(path.empty());
  // "qvupload" keeps its first three characters: qvu, then four hex digits.
  EXPECT_TRUE(std::regex_match(narrow(path), std::regex(root + "/qvu[0-9A-F]{4}\\.tmp")))
      << narrow(path);
  EXPECT_TRUE(fs::is_regular_file(narrow(path)));
  EXPECT_EQ(fs::file_size(narrow(path)), 0u);
  EXPECT_EQ(permissions(narrow(path)), 0600u);
}

TEST_F(MakeTempPath, FolderIsCreatedEmptyAndPrivateWithFinalSeparator) {
  const std::u16string path = makeTempPath(u"qvdownload", true);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::regex_match(narrow(path), std::regex(root + "/qvd[0-9A-F]{4}\\.tmp/")))
      << narrow(path);
  EXPECT_TRUE(fs::is_directory(narrow(path)));
  EXPECT_TRUE(fs::is_empty(narrow(path)));
  EXPECT_EQ(permissions(narrow(path)), 0700u);
}

TEST_F(MakeTempPath, ShortPrefixesAreUsedWhole) {
  const struct {
    const char16_t* prefix;
    const char* pattern;
  } cases[] = {{u"", "/[0-9A-F]{4}\\.tmp"}, {u"q", "/q[0-9A-F]{4}\\.tmp"}, {u"qv", "/qv[0-9A-F]{4}\\.tmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::u16string path = makeTempPath(c.prefix, false);
    EXPECT_TRUE(std::regex_match(narrow(path), std::regex(root + c.pattern))) << narrow(path);
  }
}

TEST_F(MakeTempPath, EveryCallGivesANewName) {
  std::set<std::u16string> names;
  for (int i = 0; i < 50; ++i) {
    const std::u16string path = makeTempPath(u"qvx", i % 2 == 0);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(names.insert(path).second) << narrow(path);
  }
  // Fifty entries in the folder means every call, whether file or folder, left exactly one.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.root()), fs::directory_iterator()), 50);
}

TEST(MakeTempPathFailure, MissingTempFolderGivesEmptyAndLeavesNothing) {
  ScratchFolder scratch;
  const fs::path missing = scratch.native("missing");
  TempDirOverride tmpdir{missing};
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder);
    // File and folder modes fail the same way.
    EXPECT_EQ(makeTempPath(u"qvdownload", folder), u"");
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ENOENT));
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(fs::is_empty(scratch.root()));
}

TEST(MakeTempPathFailure, FileAsTempFolderGivesEmpty) {
  ScratchFolder scratch;
  scratch.writeFile("plain", "x");
  TempDirOverride tmpdir{scratch.native("plain")};
  EXPECT_EQ(makeTempPath(u"qvu", false), u"");
  EXPECT_EQ(makeTempPath(u"qvu", true), u"");
  // The plain file named as the temp location keeps its content.
  EXPECT_EQ(scratch.readFile("plain"), "x");
}

}  // namespace
