#include "platform/win/File.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"

namespace fs = std::filesystem;

namespace {

class WinFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qvwin.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::u16string wide(const std::string& name) const { return FB::utf8ToWide((root_ / name).string()); }
  fs::path root_;
};

TEST_F(WinFile, CreateNewRefusesExistingNamesAndLinks) {
  std::ofstream(root_ / "taken") << "keep";
  fs::create_symlink(root_ / "target", root_ / "link");
  for (const char* name : {"taken", "link"}) {
    SCOPED_TRACE(name);
    const win::File file = win::File::open(wide(name), win::File::Access::CreateNew);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EEXIST));
  }
  EXPECT_FALSE(fs::exists(root_ / "target"));  // the link was not followed
}

TEST_F(WinFile, ReadAtKeepsThePosition) {
  std::ofstream(root_ / "f") << "abcdefgh";
  win::File file = win::File::open(wide("f"), win::File::Access::Read);
  ASSERT_TRUE(file.isOpen());
  char two[2];
  ASSERT_EQ(file.read(two, 2), 2u);
  char four[4];
  ASSERT_EQ(file.readAt(4, four, 4), 4u);
  EXPECT_EQ(std::string(four, 4), "efgh");
  ASSERT_EQ(file.read(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "cd");
  EXPECT_EQ(file.readAt(100, four, 4), 0u);
}

TEST_F(WinFile, LongPathPrefixIsIgnored) {
  std::ofstream(root_ / "f") << "x";
  EXPECT_EQ(win::nativePath(u"\\\\?\\" + wide("f")), (root_ / "f").string());
  EXPECT_TRUE(win::File::open(u"\\\\?\\" + wide("f"), win::File::Access::Read).isOpen());
}

TEST_F(WinFile, EmbeddedNulIsRefused) {
  const std::u16string withNul = wide("a") + std::u16string(1, u'\0') + u"b";
  EXPECT_FALSE(win::nativePath(withNul).has_value());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
}

TEST(WinTempFolder, FromEnvironmentWithFinalSeparator) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(win::tempFolder(), u"/some/where/");
  ::setenv("TMPDIR", "/some/where/", 1);
  EXPECT_EQ(win::tempFolder(), u"/some/where/");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(win::tempFolder(), u"/tmp/");
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
