#include "transfer/download/UnzipArchive.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/win/LastError.h"
#include "tests/support/FailingCloses.h"
#include "tests/support/ScratchFolder.h"
#include "tests/transfer/download/ZipFixtures.h"

namespace fs = std::filesystem;

namespace {

class RecordingObserver : public TUnzipObserver {
 public:
  void onUnzipProgress(std::uint64_t index, std::uint64_t count) override {
    progress.emplace_back(index, count);
    if (throwAt && index == *throwAt) throw std::runtime_error("stopped");
    if (before) before(index);
  }
  bool unzipStopRequested() const override { return stopNow; }

  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::function<void(std::uint64_t)> before;  // what happens on disk before an entry
  std::optional<std::uint64_t> throwAt;
  bool stopNow = false;
};

// An extraction folder "out" in a scratch folder, with the archive inside it
// under a download's temporary name, as a download item extracts.
class UnzipTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(scratch.native("out")); }

  fs::path archive() const { return scratch.native("out/pack.zip.qvtmp"); }

  bool extract(const std::string& kind, const std::string& arg = "", const std::string& charset = "gb18030",
               std::uint64_t blockSize = 0) {
    if (!zipfixtures::makeZip(archive(), kind, arg)) return false;
    return unzipAgain(charset, blockSize);
  }
  bool unzipAgain(const std::string& charset = "gb18030", std::uint64_t blockSize = 0) {
    return unzipArchiveToFolder(base::utf8ToWide(archive().string()), scratch.wide("out") + u"/", blockSize,
                                observer, charset);
  }

  // Everything under the scratch folder but the archive, relative to it;
  // folders end in "/".
  std::set<std::string> tree() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root())) {
      if (entry.path() == archive()) continue;
      std::string name = fs::relative(entry.path(), scratch.root()).string();
      if (entry.is_directory() && !entry.is_symlink()) name += "/";
      names.insert(name);
    }
    return names;
  }

  ScratchFolder scratch;
  RecordingObserver observer;
};

TEST_F(UnzipTest, FlattensFoldersAndPicksAFreshFolderOnTheSecondRun) {
  ASSERT_TRUE(extract("flatten"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/readme.txt", "out/docs_a/", "out/docs_a/guide.txt"}));
  EXPECT_EQ(scratch.readFile("out/docs_a/guide.txt"), zipfixtures::unzipEntry(archive(), "docs/a/guide.txt"));

  scratch.writeFile("out/readme.txt", "older text");
  ASSERT_TRUE(unzipAgain());
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/readme.txt", "out/docs_a/", "out/docs_a/guide.txt",
                                           "out/docs_a.1/", "out/docs_a.1/guide.txt"}));
  EXPECT_EQ(scratch.readFile("out/readme.txt"), "read me\n");
  EXPECT_EQ(scratch.readFile("out/docs_a.1/guide.txt"), zipfixtures::unzipEntry(archive(), "docs/a/guide.txt"));
}

TEST_F(UnzipTest, EntriesOfOneDirectoryShareTheFolderTheFirstOneMade) {
  ASSERT_TRUE(extract("same-folder"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/x/", "out/x/1.txt", "out/x/2.txt"}));
}

TEST_F(UnzipTest, FolderEntryMakesItsFolderAndTheWalkGoesOn) {
  ASSERT_TRUE(extract("folder-entry"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/docs_/", "out/after.txt"}));
}

TEST_F(UnzipTest, ReportsProgressBeforeEachEntry) {
  ASSERT_TRUE(extract("four"));
  using P = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(observer.progress, (std::vector<P>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
}

TEST_F(UnzipTest, EmptyArchiveSucceedsWithoutProgress) {
  EXPECT_TRUE(extract("empty"));
  EXPECT_TRUE(observer.progress.empty());
  EXPECT_EQ(tree(), std::set<std::string>{"out/"});
}

TEST_F(UnzipTest, HostileNamesStayInsideTheExtractionFolder) {
  struct Case {
    const char* name;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"a:b.txt", {"out/a_b.txt"}},
      {"../x", {"out/__/", "out/__/x"}},
      {"/abs", {"out/abs"}},
      {"C:\\x", {"out/C_/", "out/C_/x"}},
      {".", {"out/_"}},
      {"..", {"out/__"}},
      {"q/..", {"out/q/", "out/q/__"}},
      {"..\\..\\evil", {"out/.._../", "out/.._../evil"}},
      {"../../", {"out/.._.._/"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch.native("out"));
    fs::create_directory(scratch.native("out"));
    ASSERT_TRUE(extract("names", c.name));
    std::set<std::string> expected = c.expected;
    expected.insert("out/");
    EXPECT_EQ(tree(), expected);
  }
}

TEST_F(UnzipTest, LongNameIsReadWithItsRealLength) {
  ASSERT_TRUE(extract("long-name"));
  const std::string folder = "out/" + std::string(150, 'd');
  EXPECT_EQ(scratch.readFile(folder + "/" + std::string(149, 'f')), "long");
}

// A name the archive marks as UTF-8 is read as UTF-8 whatever the charset;
// the same bytes unmarked are read by the charset (code page 936 here).
TEST_F(UnzipTest, NamesMarkedAsUtf8AreReadAsUtf8) {
  ASSERT_TRUE(extract("utf8-flag", "", "gb18030"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/你好/", "out/你好/文件.txt", "out/浣犲ソ_鏂囦欢.txt"}));
  EXPECT_EQ(scratch.readFile("out/你好/文件.txt"), "flagged");
}

// Some archivers mark names in a local code page as UTF-8, and libzip would
// refuse the whole archive for one of them.  Such a name goes by the charset
// as the same name unmarked does; the archive's other names are read as
// they would be anyway (a true UTF-8 mark counts).
TEST_F(UnzipTest, NamesFalselyMarkedAsUtf8GoByTheCharset) {
  for (const char* charset : {"gb18030", "utf-8"}) {
    SCOPED_TRACE(charset);
    fs::remove_all(scratch.native("out"));
    fs::create_directory(scratch.native("out"));
    ASSERT_TRUE(extract("false-utf8", "", charset));
    EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/marked/", "out/marked/中文.txt", "out/plain/",
                                             "out/plain/中文.txt", "out/你好.txt", "out/bell\a.txt"}));
    EXPECT_EQ(scratch.readFile("out/marked/中文.txt"), "marked");
    EXPECT_EQ(scratch.readFile("out/你好.txt"), "utf-8");
  }

  fs::remove_all(scratch.native("out"));
  fs::create_directory(scratch.native("out"));
  ASSERT_TRUE(extract("false-utf8-zip64"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/中文.txt"}));
  EXPECT_EQ(scratch.readFile("out/中文.txt"), "head" + std::string(992, '\0') + "tail");
}

// The walk that finds such names trusts no offset or count of the archive:
// records that do not hold together leave the archive refused as damaged,
// before any entry, and so does a fault other than the mark.
TEST_F(UnzipTest, FalselyMarkedNamesInBrokenArchivesAreRefused) {
  for (const char* variant : {"directory-outside", "local-outside", "too-many-entries", "name-past-directory",
                              "cut", "zip64-end-outside", "zip64-offset-missing", "escaped-size-after",
                              "offset-escaped-no-extra"}) {
    SCOPED_TRACE(variant);
    EXPECT_FALSE(extract("false-utf8-hostile", variant));
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EIO));
    EXPECT_TRUE(observer.progress.empty());
    EXPECT_EQ(tree(), std::set<std::string>{"out/"});
  }
}

TEST_F(UnzipTest, NamesDecodeByCharsetAndSeparatorBytesAreSeenBeforeDecoding) {
  ASSERT_TRUE(extract("cp936", "", "utf-8"));
  // The code page 936 names are not UTF-8 and fall back to code page 936;
  // the trail byte 0x5C of the second one split it before decoding, leaving
  // a lone lead byte for a folder name.
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/中文.txt", "out/_/", "out/_/.txt", "out/目录/",
                                           "out/目录/文件.txt"}));
  EXPECT_EQ(scratch.readFile("out/中文.txt"), "gbk");
}

TEST_F(UnzipTest, FailedEntriesLeaveNoPartialFileAndKeepAnOlderOne) {
  const char* kinds[] = {"bad-crc", "corrupt", "short"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    fs::remove_all(scratch.native("out"));
    fs::create_directory(scratch.native("out"));
    scratch.writeFile("out/bad.txt", "older");
    EXPECT_FALSE(extract(kind));
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EIO));
    EXPECT_EQ(scratch.readFile("out/bad.txt"), "older");
    EXPECT_FALSE(fs::exists(scratch.native("out/short.txt")));
    for (const auto& entry : fs::directory_iterator(scratch.native("out")))
      EXPECT_EQ(entry.path().string().find(".qvpart"), std::string::npos) << entry.path();
  }
}

// zip64: sizes in the zip64 extra field (Info-ZIP's -fz form, even for a
// small file), and an entry over 4 GiB in an archive over 4 GiB.  The big
// archive is sparse and lies in memory (tmpfs reads a hole without filling
// the page cache), and what the extraction writes is sparse too, so the case
// costs reading 4 GiB of zeros, not disk.
TEST_F(UnzipTest, Zip64ArchivesExtract) {
  ASSERT_TRUE(extract("zip64-fz"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/small.bin"}));
  EXPECT_EQ(scratch.readFile("out/small.bin"), zipfixtures::unzipEntry(archive(), "small.bin"));

  constexpr std::uintmax_t kHuge = (std::uintmax_t{1} << 32) + 1;
  const ScratchFolder memory(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  const fs::path huge = memory.native("huge.zip");
  ASSERT_TRUE(zipfixtures::makeZip(huge, "zip64-stored", std::to_string(kHuge)));
  ASSERT_TRUE(unzipArchiveToFolder(base::utf8ToWide(huge.string()), scratch.wide("out"), 1 << 20, observer, ""));
  EXPECT_EQ(fs::file_size(scratch.native("out/huge.bin")), kHuge);
  EXPECT_EQ(zipfixtures::headAndTail(scratch.native("out/huge.bin")), "head...tail");
  struct stat st{};
  ASSERT_EQ(::stat(scratch.native("out/huge.bin").c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, 16 << 20);  // the zeros are a hole
}

TEST_F(UnzipTest, EntriesBeforeAFailingOneStay) {
  EXPECT_FALSE(extract("bad-crc"));
  EXPECT_EQ(scratch.readFile("out/first.txt"), "fine");
}

TEST_F(UnzipTest, CutArchiveFailsBeforeAnyProgress) {
  EXPECT_FALSE(extract("cut"));
  EXPECT_TRUE(observer.progress.empty());
  EXPECT_EQ(tree(), std::set<std::string>{"out/"});
}

TEST_F(UnzipTest, MissingArchiveFails) {
  EXPECT_FALSE(unzipAgain());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ENOENT));
}

TEST_F(UnzipTest, EncryptedEntryFailsWithoutOutput) {
  EXPECT_FALSE(extract("encrypted"));
  EXPECT_EQ(tree(), std::set<std::string>{"out/"});
}

TEST_F(UnzipTest, LinkAndModeBitsOfTheArchiveAreNotHonoured) {
  ASSERT_TRUE(extract("symlink"));
  EXPECT_FALSE(fs::is_symlink(scratch.native("out/link")));
  EXPECT_EQ(scratch.readFile("out/link"), "/etc/passwd");
  struct stat st{};
  ASSERT_EQ(::stat(scratch.native("out/mode.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_ISUID | S_IXUSR | S_IXGRP | S_IXOTH), 0u);
}

// Extracted files are the user's files like any download: the umask, not a
// private mode, decides who else may read them.
TEST_F(UnzipTest, ExtractedFilesTakeTheModeOfAnOrdinaryCreation) {
  ASSERT_TRUE(zipfixtures::makeZip(archive(), "flatten"));
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    const bool extracted = unzipAgain();
    ::umask(old);
    ASSERT_TRUE(extracted);
    for (const char* name : {"out/readme.txt", "out/docs_a/guide.txt"}) {
      SCOPED_TRACE(name);
      struct stat st{};
      ASSERT_EQ(::stat(scratch.native(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
    fs::remove_all(scratch.native("out/docs_a"));
  }
}

TEST_F(UnzipTest, AnOutputThatIsALinkIsReplacedNotFollowed) {
  scratch.writeFile("outside.txt", "keep me");
  fs::create_symlink(scratch.native("outside.txt"), scratch.native("out/readme.txt"));
  ASSERT_TRUE(extract("flatten"));
  EXPECT_EQ(scratch.readFile("outside.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(scratch.native("out/readme.txt")));
  EXPECT_EQ(scratch.readFile("out/readme.txt"), "read me\n");
}

TEST_F(UnzipTest, EntryNamedLikeTheArchiveIsSkipped) {
  const fs::path plain = scratch.native("out/pack.zip");
  ASSERT_TRUE(zipfixtures::makeZip(plain, "self", "pack.zip"));
  ASSERT_TRUE(unzipArchiveToFolder(base::utf8ToWide(plain.string()), scratch.wide("out"), 0, observer, ""));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/other.txt", "out/pack.zip"}));
  EXPECT_EQ(zipfixtures::unzipEntry(plain, "other.txt"), "other");
}

// An output named like a download in progress would replace that
// download's file under it: such names get ".1", as download targets do.
// The archive itself, under a download's temporary name, is one of them.
TEST_F(UnzipTest, EntriesNamedLikeDownloadsInProgressGetDotOne) {
  ASSERT_TRUE(extract("qvtmp"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/x.qvtmp.1", "out/d/", "out/d/y.qvtmp.1", "out/z.qvtmp.zip",
                                           "out/w.QVTMP"}));
  EXPECT_EQ(scratch.readFile("out/d/y.qvtmp.1"), "y");

  fs::remove_all(scratch.native("out"));
  fs::create_directory(scratch.native("out"));
  ASSERT_TRUE(extract("self", "pack.zip.qvtmp"));
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/other.txt", "out/pack.zip.qvtmp.1"}));
  EXPECT_EQ(scratch.readFile("out/pack.zip.qvtmp.1"), "would overwrite");
  EXPECT_EQ(zipfixtures::unzipEntry(archive(), "other.txt"), "other");
}

// Every output is made relative to the extraction folder held open, its
// folder opened afresh for each entry and never through a link: a folder
// swapped for a link between two of its entries, or the extraction folder
// itself moved and replaced by one, takes nothing outside.
TEST_F(UnzipTest, FoldersSwappedForLinksBetweenEntriesTakeNothing) {
  const struct {
    const char* what;
    const char* moveFrom;
    const char* moveTo;
    bool extracted;
    const char* last;  // where sub/c.txt lands
  } cases[] = {
      {"the entries' folder", "out/sub", "out/moved", false, nullptr},
      {"the extraction folder", "out", "moved", true, "moved/sub/c.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(scratch.native("moved"));
    fs::remove_all(scratch.native("out"));
    fs::create_directory(scratch.native("out"));
    fs::create_directory(scratch.native("outside"));
    ASSERT_TRUE(zipfixtures::makeZip(archive(), "swap"));
    observer.before = [&](std::uint64_t index) {
      if (index != 2) return;
      ASSERT_EQ(scratch.readFile("out/sub/a.txt"), "a");
      fs::rename(scratch.native(c.moveFrom), scratch.native(c.moveTo));
      fs::create_directory_symlink(scratch.native("outside"), scratch.native(c.moveFrom));
    };
    EXPECT_EQ(unzipAgain(), c.extracted);
    if (!c.extracted) {
      EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ELOOP));
    }
    EXPECT_TRUE(fs::is_empty(scratch.native("outside")));
    if (c.last) {
      EXPECT_EQ(scratch.readFile(c.last), "c");
    }
    fs::remove(scratch.native(c.moveFrom));
    if (c.last) fs::rename(scratch.native(c.moveTo), scratch.native(c.moveFrom));
  }
}

// A close that reports a write that failed late fails the entry: the
// older file of its name stays, and no part file is left.
TEST_F(UnzipTest, AnEntryWhoseCloseFailsIsNotPutInPlace) {
  scratch.writeFile("out/readme.txt", "older");
  ASSERT_TRUE(zipfixtures::makeZip(archive(), "flatten"));
  {
    const FailingCloses failing(scratch.native("out"));
    EXPECT_FALSE(unzipAgain());
    EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EIO));
  }
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/readme.txt"}));
  EXPECT_EQ(scratch.readFile("out/readme.txt"), "older");
}

TEST_F(UnzipTest, StopInsideAnEntryFailsAndRemovesItsPart) {
  ASSERT_TRUE(zipfixtures::makeZip(archive(), "flatten"));
  observer.stopNow = true;
  EXPECT_FALSE(unzipAgain());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ECANCELED));
  EXPECT_EQ(tree(), std::set<std::string>{"out/"});
}

TEST_F(UnzipTest, ProgressFailureEndsTheWalkBetweenEntries) {
  ASSERT_TRUE(zipfixtures::makeZip(archive(), "four"));
  observer.throwAt = 2;
  EXPECT_THROW(unzipAgain(), std::runtime_error);
  EXPECT_EQ(tree(), (std::set<std::string>{"out/", "out/0.txt", "out/1.txt"}));
}

TEST_F(UnzipTest, LongArchivePathOpens) {
  std::string deep = "out";
  while (scratch.native(deep).string().size() < 300) deep += "/" + std::string(40, 'n');
  fs::create_directories(scratch.native(deep));
  const fs::path longArchive = scratch.native(deep + "/a.zip");
  ASSERT_GE(longArchive.string().size(), 300u);
  ASSERT_TRUE(zipfixtures::makeZip(longArchive, "four"));
  EXPECT_TRUE(unzipArchiveToFolder(base::utf8ToWide(longArchive.string()), scratch.wide(deep), 0, observer, ""));
  EXPECT_EQ(scratch.readFile(deep + "/3.txt"), "entry 3");
}

TEST(UnzipBufferSize, ClampsTheBlockSize) {
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      {0, 8192}, {100, 8192}, {8192, 8192}, {65536, 65536}, {10485760, 10485760}, {50000000, 10485760}};
  for (const auto& [block, expected] : cases) {
    SCOPED_TRACE(block);
    EXPECT_EQ(unzipBufferSize(block), expected);
  }
}

// Only a regular file is read as an archive; a pipe in its place is refused
// without waiting for a writer.
TEST(OpenFileWideLongPath, OpensRegularFilesOnly) {
  ScratchFolder scratch;
  scratch.writeFile("file", "bytes");
  ASSERT_EQ(::mkfifo(scratch.native("pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::uint32_t error;  // 0: opens
  } cases[] = {{"file", 0}, {"", EISDIR}, {"pipe", EINVAL}, {"missing", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const win::File file = openFileWideLongPath(scratch.wide(c.name));
    EXPECT_EQ(file.isOpen(), c.error == 0);
    if (!file.isOpen()) {
      EXPECT_EQ(win::lastError(), c.error);
    }
  }
}

}  // namespace
