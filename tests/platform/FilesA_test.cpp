/*
 * Tests the ANSI file functions of win against the real temporary folder: GetTempFileNameA,
 * GetTempPathA, GetFullPathNameA, GetSystemWindowsDirectoryA and CopyFileA. Each case checks the
 * returned length or flag as well as the text or file produced, including the inputs that must
 * fail.
 */
#include "platform/win/FilesA.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/Dialogs.h"

namespace win {
namespace {

TEST(GetTempFileNameA, KeepsThreeLettersAndMakesAPrivateEmptyFile) {
  char folder[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
  char name[MAX_PATH];
  // A number of 0 lets the function choose one and create the file. Only the first three letters
  // of the prefix are kept, and the number appears as four hex digits before .tmp.
  const UINT number = GetTempFileNameA(folder, "QVCapture", 0, name);
  ASSERT_NE(number, 0u);
  const std::string path = name;
  EXPECT_TRUE(std::regex_match(path, std::regex(std::string(folder) + "QVC[0-9A-F]{4}\\.tmp"))) << path;
  struct stat info {};
  ASSERT_EQ(::stat(name, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  char again[MAX_PATH];
  // Passing that number back returns it and builds the same name again.
  EXPECT_EQ(GetTempFileNameA(folder, "QVCapture", number, again), number);
  EXPECT_EQ(std::string(again), path);
  std::filesystem::remove(path);
}

TEST(GetTempPathA, TooSmallABufferGetsTheSizeNeeded) {
  char full[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, full);
  char small[2] = {'x', 'y'};
  // With too small a buffer, the result is the path's length plus one for the terminator, and the
  // buffer is left untouched.
  EXPECT_EQ(GetTempPathA(2, small), length + 1);
  EXPECT_EQ(small[0], 'x');
}

TEST(GetFullPathNameA, ResolvesDotsByText) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a/./b/", "/a/b/"},
      {"/../x", "/x"},
      {"rel/f", cwd + "/rel/f"},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    char out[MAX_PATH];
    // Dots are resolved as text. ".." at the root stays at the root, and a relative path is joined
    // to the current directory. The result counts characters without the terminator.
    ASSERT_EQ(GetFullPathNameA(c.in, MAX_PATH, out, nullptr), c.out.size());
    EXPECT_EQ(std::string(out), c.out);
  }
  char out[MAX_PATH];
  // An empty path gives 0.
  EXPECT_EQ(GetFullPathNameA("", MAX_PATH, out, nullptr), 0u);
}

TEST(GetSystemWindowsDirectoryA, IsEtcUnlessSet) {
  char out[MAX_PATH];
  // The default "/etc" has length 4. A later set replaces it until the next call of
  // setSystemWindowsDirectory.
  EXPECT_EQ(GetSystemWindowsDirectoryA(out, MAX_PATH), 4u);
  EXPECT_EQ(std::string(out), "/etc");
  setSystemWindowsDirectory("/opt/sys");
  GetSystemWindowsDirectoryA(out, MAX_PATH);
  EXPECT_EQ(std::string(out), "/opt/sys");
  setSystemWindowsDirectory("");
}

TEST(CopyFileA, CopiesAndReplacesOrRefuses) {
  const auto folder = std::filesystem::temp_directory_path() / ("qvcopy" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string from = (folder / "from").string(), to = (folder / "to").string();
  // The copy is 200000 bytes with a single 'b' at 123456, so a copy that drops or moves part of
  // the data is caught.
  std::string content(200000, 'a');
  content[123456] = 'b';
  std::ofstream(from, std::ios::binary) << content;
  std::ofstream(to) << "old";
  // A nonzero third argument refuses an existing target, and 0 replaces it.
  EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), 1));
  ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), 0));
  std::ifstream in(to, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
  // A missing source and a missing target folder must both fail.
  EXPECT_FALSE(CopyFileA((folder / "missing").string().c_str(), to.c_str(), 0));
  EXPECT_FALSE(CopyFileA(from.c_str(), (folder / "no/such").string().c_str(), 0));
  EXPECT_TRUE(DeleteFileA(to.c_str()));
  EXPECT_FALSE(std::filesystem::exists(to));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace win
