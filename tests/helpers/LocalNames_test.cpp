/*
 * Covers the helpers that turn a requested local path into one the download code can use. They
 * prefix long paths, pick a name free both on disk and among names already handed out, make the
 * target folder, derive the temporary download name, and move the finished file over the target.
 * Failures are read back through win::lastError, which holds errno values. Each test works inside
 * its own ScratchFolder.
 */
#include "helpers/LocalNames.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/win/LastError.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Converts through UTF-8, so non-ASCII names reach std::filesystem as the bytes the helpers write
// to disk.
std::string narrow(const std::u16string& wide) { return base::wideToUtf8(wide); }

std::u16string repeated(std::u16string_view piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The threshold is 260 UTF-16 units: 259 units pass unchanged, 260 get the "\\?\" prefix, and an
// empty path stays empty.
TEST(ToLongPath, PrefixFromTwoHundredSixtyUnits) {
  const std::u16string short259(259, u'a');
  const std::u16string long260(260, u'a');
  EXPECT_EQ(toLongPath(short259), short259);
  EXPECT_EQ(toLongPath(long260), u"\\\\?\\" + long260);
  EXPECT_EQ(toLongPath(u""), u"");
}

TEST(ToLongPath, CountsUtf16UnitsNotBytes) {
  // 130 units of two UTF-8 bytes each: 260 bytes but only 130 units.
  const std::u16string accented(130, u'\u00e9');
  EXPECT_EQ(toLongPath(accented), accented);
}

TEST(ToLongPath, LongPathsStillReachTheFileSystem) {
  ScratchFolder scratch;
  std::u16string path = scratch.wide();
  while (path.size() < 300) path += u"/" + std::u16string(40, u'd');
  fs::create_directories(narrow(path));
  path += u"/sub";
  ASSERT_GE(path.size(), 260u);
  EXPECT_TRUE(ensureDirectory(path));
  EXPECT_TRUE(fileExists(path));
  EXPECT_TRUE(fs::is_directory(narrow(path)));
}

TEST(UniqueLocalName, FreeNameIsTheRequestedOne) {
  ScratchFolder scratch;
  TUniqueNameMap names;
  const std::u16string requested = scratch.wide("new.txt");
  EXPECT_EQ(uniqueLocalName(names, requested), requested);
  EXPECT_EQ(names.at(requested), requested);
}

// The counter is appended after the whole name, extension included. With a.txt and a.txt.1 on
// disk, the first free name is a.txt.2.
TEST(UniqueLocalName, NumbersAfterTheWholeName) {
  ScratchFolder scratch;
  scratch.writeFile("a.txt", "0");
  scratch.writeFile("a.txt.1", "1");
  TUniqueNameMap names;
  const std::u16string requested = scratch.wide("a.txt");
  EXPECT_EQ(uniqueLocalName(names, requested), requested + u".2");

  // Asked again, the map answers without looking at the disk, even once the
  // name has been taken there.
  scratch.writeFile("a.txt.2", "2");
  EXPECT_EQ(uniqueLocalName(names, requested), requested + u".2");
  TUniqueNameMap fresh;
  // A fresh map consults the disk again and so skips a.txt.2, which is now taken.
  EXPECT_EQ(uniqueLocalName(fresh, requested), requested + u".3");
}

// Any existing entry blocks a name, including a directory and a symlink whose target is missing.
TEST(UniqueLocalName, FoldersAndLinksAreTaken) {
  ScratchFolder scratch;
  fs::create_directory(scratch.native("dir"));
  fs::create_symlink(scratch.native("nowhere"), scratch.native("dir.1"));
  TUniqueNameMap names;
  EXPECT_EQ(uniqueLocalName(names, scratch.wide("dir")), scratch.wide("dir.2"));
}

TEST(UniqueLocalName, NamesHandedOutStayDistinct) {
  ScratchFolder scratch;
  scratch.writeFile("b", "");
  TUniqueNameMap names;
  const std::u16string first = uniqueLocalName(names, scratch.wide("b"));
  EXPECT_EQ(first, scratch.wide("b.1"));
  // Nothing is on disk under "b.1" yet, but it has been handed out.
  const std::u16string second = uniqueLocalName(names, scratch.wide("b.1"));
  EXPECT_NE(second, first);
  // The counter is appended to the requested name as given, so "b.1" becomes "b.1.1".
  EXPECT_EQ(second, scratch.wide("b.1.1"));
}

TEST(EnsureDirectory, Cases) {
  ScratchFolder scratch;
  fs::create_directory(scratch.native("exists"));
  scratch.writeFile("file", "keep");
  const std::u16string base = scratch.wide() + u"/";
  // ensureDirectory creates only the last level and appends "/" only on success, including when
  // the folder already exists. A missing parent fails with ENOENT and an existing file fails with
  // ENOTDIR, and both leave path unchanged.
  const struct {
    const char16_t* name;
    bool ok;
    const char16_t* after;  // the path afterwards, relative to the folder
    std::uint32_t error;
  } cases[] = {
      {u"made", true, u"made/", 0},
      {u"made2/", true, u"made2/", 0},
      {u"exists", true, u"exists/", 0},
      {u"exists/", true, u"exists/", 0},
      {u"missing/deeper", false, u"missing/deeper", ENOENT},
      {u"file", false, u"file", ENOTDIR},
      {u"file/", false, u"file/", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    std::u16string path = base + c.name;
    EXPECT_EQ(ensureDirectory(path), c.ok);
    EXPECT_EQ(path, base + c.after);
    if (c.ok) EXPECT_TRUE(fs::is_directory(narrow(path)));
    else EXPECT_EQ(win::lastError(), c.error);
  }
  // The failed cases neither touch the existing file nor create the missing parent.
  EXPECT_EQ(scratch.readFile("file"), "keep");
  EXPECT_FALSE(fs::exists(scratch.native("missing")));
}

TEST(EnsureDirectory, EmptyPathFails) {
  std::u16string empty;
  EXPECT_FALSE(ensureDirectory(empty));
  // On failure nothing is appended, so the empty path stays empty.
  EXPECT_TRUE(empty.empty());
}

TEST(EnsureDirectory, LinkToFolderCounts) {
  ScratchFolder scratch;
  fs::create_directory(scratch.native("real"));
  fs::create_directory_symlink(scratch.native("real"), scratch.native("link"));
  std::u16string path = scratch.wide("link");
  // A symlink to a folder is accepted as an existing folder and gets the trailing "/".
  EXPECT_TRUE(ensureDirectory(path));
  EXPECT_EQ(path, scratch.wide("link/"));
}

TEST(MoveFileReplacing, ReplacesAnExistingTarget) {
  ScratchFolder scratch;
  scratch.writeFile("new", "new content");
  scratch.writeFile("old", "old content");
  EXPECT_TRUE(moveFileReplacing(scratch.wide("new"), scratch.wide("old")));
  EXPECT_EQ(scratch.readFile("old"), "new content");
  EXPECT_FALSE(fs::exists(scratch.native("new")));
}

TEST(MoveFileReplacing, MovesToAFreeName) {
  ScratchFolder scratch;
  scratch.writeFile("a.qvtmp", "data");
  EXPECT_TRUE(moveFileReplacing(scratch.wide("a.qvtmp"), scratch.wide("a")));
  EXPECT_EQ(scratch.readFile("a"), "data");
}

TEST(MoveFileReplacing, FailedMoveKeepsTheTarget) {
  ScratchFolder scratch;
  scratch.writeFile("target", "precious");
  fs::create_directory(scratch.native("folder"));
  const struct {
    const char* source;
    std::uint32_t error;
  } cases[] = {{"missing", ENOENT}, {"folder", ENOTDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_FALSE(moveFileReplacing(scratch.wide(c.source), scratch.wide("target")));
    EXPECT_EQ(win::lastError(), c.error);
    EXPECT_EQ(scratch.readFile("target"), "precious");
  }
}

TEST(FileExists, FilesFoldersAndLinks) {
  ScratchFolder scratch;
  scratch.writeFile("file", "");
  fs::create_directory(scratch.native("folder"));
  fs::create_symlink(scratch.native("nowhere"), scratch.native("dangling"));
  EXPECT_TRUE(fileExists(scratch.wide("file")));
  EXPECT_TRUE(fileExists(scratch.wide("folder")));
  // A trailing "/" on a folder still counts. A dangling link exists as an entry even though its
  // target does not, and an empty path is missing.
  EXPECT_TRUE(fileExists(scratch.wide("folder/")));
  EXPECT_TRUE(fileExists(scratch.wide("dangling")));
  EXPECT_FALSE(fileExists(scratch.wide("missing")));
  EXPECT_FALSE(fileExists(u""));
}

TEST(FileExists, UndecodablePathIsMissing) {
  // A lone high surrogate cannot be converted to UTF-8, so the path is reported as missing with
  // EINVAL rather than looked up.
  const std::u16string lone = u"/tmp/bad\xD800name";
  EXPECT_FALSE(fileExists(lone));
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
}

TEST(TempDownloadName, AppendsSuffix) {
  EXPECT_EQ(tempDownloadName(u"/home/u/Downloads/report.pdf"), u"/home/u/Downloads/report.pdf.qvtmp");
  // The suffix is appended unconditionally, even to an empty path.
  EXPECT_EQ(tempDownloadName(u""), u".qvtmp");
}

// The file system takes names of up to 255 bytes: a name that fits only
// without the suffix is cut and tagged, the same way every time.
TEST(TempDownloadName, NamesThatWouldPassTheLimitAreCutAndTagged) {
  // Counts the UTF-8 bytes of the last path component, which is what the 255-byte limit applies
  // to.
  const auto bytes = [](const std::u16string& path) { return narrow(path.substr(path.rfind(u'/') + 1)).size(); };
  struct Case {
    const char* what;
    std::u16string leaf;
    bool cut;
  };
  // Leaf plus the six-byte suffix: 249+6 = 255 fits, while leaves of 250 to 255 bytes would pass
  // the limit and are cut. A 256-byte leaf is left whole. 84 three-byte characters make 252 bytes,
  // and "x" plus 63 four-byte pairs make 253.
  const Case cases[] = {
      {"249 bytes", std::u16string(249, u'a'), false},
      {"250 bytes", std::u16string(250, u'a'), true},
      {"255 bytes", std::u16string(255, u'a'), true},
      {"256 bytes", std::u16string(256, u'a'), false},  // fails as the name itself would
      {"3-byte characters", std::u16string(84, u'\u6587'), true},
      {"surrogate pairs", u"x" + repeated(u"\U0001F600", 63), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path = u"/d/" + c.leaf;
    const std::u16string temp = tempDownloadName(path);
    // The same path always gives the same temporary name, so the tag depends only on the input.
    EXPECT_EQ(temp, tempDownloadName(path));
    ASSERT_EQ(temp.rfind(u".qvtmp"), temp.size() - 6);
    if (!c.cut) {
      EXPECT_EQ(temp, path + u".qvtmp");
      continue;
    }
    EXPECT_LE(bytes(temp), kMaxNameBytes);
    // A cut name ends up between 252 and 255 bytes because a multi-byte character is never split,
    // which can leave up to 3 bytes unused.
    EXPECT_GE(bytes(temp), kMaxNameBytes - 3);
    // The head of the name, a "~" and a tag of 16 hexadecimal digits.
    const std::u16string head = temp.substr(3, temp.size() - 3 - 6 - 17);
    EXPECT_EQ(c.leaf.compare(0, head.size(), head), 0);
    EXPECT_EQ(temp[temp.size() - 6 - 17], u'~');
    EXPECT_NO_THROW(base::wideToUtf8(temp));  // no pair cut in half
    // Another name with the same head gets a name of its own.
    std::u16string other = path;
    // Only the last unit changes, and it lies in the cut-off part. The tag must therefore be what
    // tells the two names apart.
    other.back() = other.back() == u'b' ? u'c' : u'b';
    EXPECT_NE(tempDownloadName(other), temp);
  }
}

}  // namespace
