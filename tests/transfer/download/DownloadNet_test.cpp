// Download items over real HTTP: the browser stand-in's libcurl stack and the
// reference server's download endpoints.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "host/net/CurlNetwork.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/base/utf.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/support/ScratchFolder.h"
#include "tests/servers/ReferenceServer.h"
#include "tests/transfer/download/ZipFixtures.h"
#include "transfer/download/TDownloadItem.h"

namespace fs = std::filesystem;

namespace {

using Note = std::tuple<std::int32_t, std::int32_t, std::uint64_t>;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) % 251);
  return bytes;
}

class DownloadNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host->setStreamFactory(network->streamFactory());
    notify = FB::testing::PageObject::function(host, [this](const FB::VariantList& args) {
      notes.emplace_back(args.at(0).convert_cast<std::int32_t>(), args.at(1).convert_cast<std::int32_t>(),
                         args.at(2).convert_cast<std::uint64_t>());
      return FB::variant();
    });
  }

  void store(const std::string& name, const std::string& bytes) const {
    std::ofstream(server.store() / name, std::ios::binary) << bytes;
  }

  std::shared_ptr<TDownloadItem> item(const std::string& path, const std::string& resumeKey = "",
                                      const std::string& charset = "", const std::string& post = "",
                                      std::uint64_t expected = 0) {
    auto made = std::make_shared<TDownloadItem>(host, 1);
    EXPECT_TRUE(made->initWithUrl(server.url(path), post, scratch.wide() + u"/", u"", u"file.bin", expected,
                                  resumeKey, 0, charset, notify));
    return made;
  }

  // Runs the main loop until the item reports done or failed.
  std::int32_t finish(TDownloadItem& download) {
    host->runUntil([&] {
      const std::int32_t state = download.getState();
      return !notes.empty() && (state == TDownloadItem::Done || state == TDownloadItem::Failed);
    });
    host->runUntilIdle();
    return download.getState();
  }

  qvtest::ReferenceServer server{QV_SERVERS_DIR "/mailserver.py"};
  std::shared_ptr<hostnet::CurlNetwork> network = hostnet::CurlNetwork::create();
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  std::shared_ptr<FB::testing::PageObject> notify;
  std::vector<Note> notes;
  ScratchFolder scratch;
};

TEST_F(DownloadNetTest, WholeFileWithAndWithoutAnnouncedLength) {
  const std::string bytes = pattern(3 << 20);
  store("f", bytes);
  for (const char* path : {"/download/stored/f", "/download/stored/f?nolength=1"}) {
    SCOPED_TRACE(path);
    notes.clear();
    auto download = item(path);
    download->start();
    ASSERT_EQ(finish(*download), TDownloadItem::Done);
    EXPECT_EQ(notes.back(), (Note{4, 100, 1}));
    EXPECT_TRUE(scratch.readFile("file.bin") == bytes);
    EXPECT_FALSE(fs::exists(scratch.native("file.bin.qvtmp")));
  }
}

TEST_F(DownloadNetTest, ResumesAfterABodyCutMidway) {
  const std::string bytes = pattern(2 << 20);
  store("f", bytes);
  auto first = item("/download/stored/f?cut=1000000", "pos");
  first->start();
  ASSERT_EQ(finish(*first), TDownloadItem::Failed);
  EXPECT_EQ(first->getLastErrorNum(), 5);
  const auto kept = fs::file_size(scratch.native("file.bin.qvtmp"));
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, 1000000u);

  // The continued request announces only the rest; percent is of the whole
  // file, from the part on disk on, and never passes 100.  Without a size
  // the announced rest alone tells the whole.
  for (const std::uint64_t size : {std::uint64_t{bytes.size()}, std::uint64_t{0}}) {
    SCOPED_TRACE(size);
    fs::remove(scratch.native("file.bin"));
    scratch.writeFile("file.bin.qvtmp", bytes.substr(0, kept));
    notes.clear();
    auto second = item("/download/stored/f", "pos", "", "", size);
    second->start();
    ASSERT_EQ(finish(*second), TDownloadItem::Done);
    EXPECT_TRUE(scratch.readFile("file.bin") == bytes);
    EXPECT_EQ(second->getDownloadSize(), bytes.size());
    ASSERT_GE(notes.size(), 2u);
    EXPECT_GE(std::get<1>(notes.front()), static_cast<std::int32_t>(kept * 100 / bytes.size()));
    EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end() - 1,
                               [](const Note& a, const Note& b) { return std::get<1>(a) < std::get<1>(b); }));
    for (const Note& note : notes) EXPECT_LE(std::get<1>(note), 100);
    EXPECT_EQ(notes.back(), (Note{4, 100, 1}));
  }
}

// A server that ignores the resume key sends the whole file again.  With the
// size known, a length equal to it and the same first bytes show the start
// over, and the answer replaces the part; without a length, the bytes beyond the size fail the
// item and nothing reaches the target.  Without a size nothing tells the
// whole file from the rest, and the answer is taken for the rest.
TEST_F(DownloadNetTest, ServerIgnoringTheResumeKey) {
  store("f", "0123456789");
  const struct {
    const char* path;
    std::uint64_t size;
    std::int32_t state;
    const char* target;  // nullptr: none
    const char* temp;    // nullptr: none
    std::uint64_t received;
  } cases[] = {
      {"/download/stored/f?ignore=1", 10, TDownloadItem::Done, "0123456789", nullptr, 10},
      {"/download/stored/f?ignore=1&nolength=1", 10, TDownloadItem::Failed, nullptr, "012", 10},
      {"/download/stored/f?ignore=1", 0, TDownloadItem::Done, "0120123456789", nullptr, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " size " + std::to_string(c.size));
    notes.clear();
    fs::remove(scratch.native("file.bin"));
    scratch.writeFile("file.bin.qvtmp", "012");  // what an earlier, broken run left
    auto download = item(c.path, "pos", "", "", c.size);
    download->start();
    ASSERT_EQ(finish(*download), c.state);
    EXPECT_EQ(scratch.readFile("file.bin"), c.target ? c.target : "");
    EXPECT_EQ(fs::exists(scratch.native("file.bin")), c.target != nullptr);
    EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), c.temp ? c.temp : "");
    EXPECT_EQ(fs::exists(scratch.native("file.bin.qvtmp")), c.temp != nullptr);
    if (c.state == TDownloadItem::Failed) {
      EXPECT_EQ(notes.back(), (Note{6, 2, 1}));
      EXPECT_EQ(download->getLastErrorNum(), 5);
      EXPECT_EQ(download->getLastErrorStr(), TDownloadItem::kTooLong);
    } else {
      EXPECT_EQ(download->getDownloadSize(), c.received);
    }
  }
}

// Two attachments of one name into one folder at once: the second fails at
// its start with a clear error while the first runs, and runs itself once
// started again; never a file of both reported done.
TEST_F(DownloadNetTest, TwoSameNamedDownloadsAtOnce) {
  const std::string first = pattern(64 << 10), second = pattern(32 << 10) + "second";
  store("a", first);
  store("b", second);
  auto a = item("/download/stored/a?slow=1");
  auto b = std::make_shared<TDownloadItem>(host, 2);
  ASSERT_TRUE(b->initWithUrl(server.url("/download/stored/b"), "", scratch.wide() + u"/", u"", u"file.bin", 0, "", 0,
                             "", notify));
  a->start();
  ASSERT_TRUE(host->runUntil([&] { return a->getDownloadSize() > 0; }));
  b->start();
  ASSERT_EQ(finish(*b), TDownloadItem::Failed);
  // The first item's progress goes on arriving beside the second's end.
  const auto last = std::find_if(notes.rbegin(), notes.rend(), [](const Note& n) { return std::get<2>(n) == 2; });
  ASSERT_NE(last, notes.rend());
  EXPECT_EQ(*last, (Note{6, 1, 2}));
  EXPECT_EQ(b->getLastErrorNum(), 9);
  EXPECT_EQ(b->getLastErrorStr().rfind("(16)", 0), 0u) << b->getLastErrorStr();

  ASSERT_EQ(finish(*a), TDownloadItem::Done);
  EXPECT_TRUE(scratch.readFile("file.bin") == first);
  notes.clear();
  b->start();
  ASSERT_EQ(finish(*b), TDownloadItem::Done);
  EXPECT_TRUE(scratch.readFile("file.bin") == second);
  EXPECT_FALSE(fs::exists(scratch.native("file.bin.qvtmp")));
}

// A name of 255 bytes fits the file system, but not with ".qvtmp" after it:
// the temporary file gets a shorter name, which a resumed download finds
// again.
TEST_F(DownloadNetTest, ALongestNameIsDownloadedAndResumed) {
  const std::string bytes = pattern(1 << 20);
  store("f", bytes);
  const std::string name = std::string(251, 'n') + ".bin";
  const auto make = [&](const std::string& path, std::uint64_t size) {
    auto made = std::make_shared<TDownloadItem>(host, 1);
    EXPECT_TRUE(made->initWithUrl(server.url(path), "", scratch.wide() + u"/", u"", base::utf8ToWide(name), size, "pos",
                                  0, "", notify));
    return made;
  };
  auto first = make("/download/stored/f?cut=300000", 0);
  first->start();
  ASSERT_EQ(finish(*first), TDownloadItem::Failed);
  std::vector<fs::path> held;
  for (const auto& entry : fs::directory_iterator(scratch.root())) held.push_back(entry.path().filename());
  ASSERT_EQ(held.size(), 1u);
  const std::string temp = held[0].string();
  EXPECT_LE(temp.size(), 255u);
  EXPECT_EQ(temp.substr(temp.size() - 6), ".qvtmp");
  const auto kept = fs::file_size(scratch.root() / temp);
  EXPECT_GT(kept, 0u);

  notes.clear();
  auto second = make("/download/stored/f", bytes.size());
  second->start();
  EXPECT_EQ(second->getDownloadSize(), kept);  // the request asks for the rest
  ASSERT_EQ(finish(*second), TDownloadItem::Done);
  EXPECT_TRUE(scratch.readFile(name) == bytes);
  EXPECT_FALSE(fs::exists(scratch.root() / temp));
}

// An archive extracted into a folder while a download runs there, with an
// entry named like that download's temporary file: the entry gets a name of
// its own, and the download ends with its own bytes.
TEST_F(DownloadNetTest, AnEntryNamedLikeALiveDownloadsTemporaryFileLeavesItAlone) {
  const std::string bytes = pattern(48 << 10);
  store("same", bytes);
  ASSERT_TRUE(zipfixtures::makeZip(server.store() / "pack.zip", "qvtmp", "same.bin.qvtmp"));
  auto download = std::make_shared<TDownloadItem>(host, 1);
  ASSERT_TRUE(download->initWithUrl(server.url("/download/stored/same?slow=1"), "", scratch.wide() + u"/", u"",
                                    u"same.bin", 0, "", 0, "", notify));
  auto archive = std::make_shared<TDownloadItem>(host, 2);
  ASSERT_TRUE(archive->initWithUrl(server.url("/download/stored/pack.zip"), "", scratch.wide() + u"/", u"",
                                   u"pack.zip", 0, "", 0, "gb18030", notify));
  download->start();
  ASSERT_TRUE(host->runUntil([&] { return download->getDownloadSize() > 0; }));
  archive->start();
  ASSERT_EQ(finish(*archive), TDownloadItem::Done) << archive->getLastErrorStr();
  EXPECT_EQ(download->getState(), TDownloadItem::Receiving);
  ASSERT_EQ(finish(*download), TDownloadItem::Done) << download->getLastErrorStr();
  EXPECT_TRUE(scratch.readFile("same.bin") == bytes);
  EXPECT_EQ(scratch.readFile("same.bin.qvtmp.1"), zipfixtures::unzipEntry(server.store() / "pack.zip", "same.bin.qvtmp"));
  EXPECT_FALSE(fs::exists(scratch.native("same.bin.qvtmp")));
}

// A temporary file replaced under a running download (by another program,
// or removed) is never moved onto the target: the download fails with a
// clear error and the target stays as it was.
TEST_F(DownloadNetTest, ATemporaryFileReplacedUnderTheDownloadFailsIt) {
  store("f", pattern(24 << 10));
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "replaced");
    notes.clear();
    scratch.writeFile("file.bin", "older");
    auto download = item("/download/stored/f?slow=1");
    download->start();
    ASSERT_TRUE(host->runUntil([&] { return download->getDownloadSize() > 0; }));
    if (removed) {
      fs::remove(scratch.native("file.bin.qvtmp"));
    } else {
      scratch.writeFile("other", "not the download");
      fs::rename(scratch.native("other"), scratch.native("file.bin.qvtmp"));
    }
    ASSERT_EQ(finish(*download), TDownloadItem::Failed);
    EXPECT_EQ(notes.back(), (Note{6, 2, 1}));
    EXPECT_EQ(download->getLastErrorNum(), 9);
    EXPECT_EQ(download->getLastErrorStr(), TDownloadItem::kTempReplaced);
    EXPECT_EQ(scratch.readFile("file.bin"), "older");
  }
}

TEST_F(DownloadNetTest, ErrorStatusesGiveTheNetError) {
  for (const char* path : {"/download/stored/missing", "/download/status/404", "/download/status/500"}) {
    SCOPED_TRACE(path);
    notes.clear();
    auto download = item(path);
    download->start();
    ASSERT_EQ(finish(*download), TDownloadItem::Failed);
    EXPECT_EQ(notes, (std::vector<Note>{Note{6, 2, 1}}));
    EXPECT_EQ(download->getLastErrorNum(), 5);
    EXPECT_EQ(download->getLastErrorStr(), "query net error");
  }
}

TEST_F(DownloadNetTest, PostBodyReachesTheServer) {
  auto download = item("/download/echo", "", "", "to=a%40b&x=1");
  download->start();
  ASSERT_EQ(finish(*download), TDownloadItem::Done);
  EXPECT_EQ(scratch.readFile("file.bin"), "POST to=a%40b&x=1");
}

// Archives as archivers write them: folders flattened, Info-ZIP's zip64 form
// (zip -fz), a name marked as UTF-8 read as UTF-8 under the default charset,
// a code page 936 name falsely marked as UTF-8 read by that charset.
TEST_F(DownloadNetTest, ZipIsDownloadedAndExtracted) {
  const struct {
    const char* kind;
    const char* file;   // as extracted
    const char* entry;  // as archived; null: the file holds `text`
    const char* text;
  } cases[] = {
      {"flatten", "docs_a/guide.txt", "docs/a/guide.txt", nullptr},
      {"zip64-fz", "small.bin", "small.bin", nullptr},
      {"utf8-flag", "你好/文件.txt", nullptr, "flagged"},
      {"false-utf8", "marked/中文.txt", nullptr, "marked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    notes.clear();
    const fs::path archive = server.store() / (std::string(c.kind) + ".zip");
    ASSERT_TRUE(zipfixtures::makeZip(archive, c.kind));
    auto download = item("/download/stored/" + archive.filename().string(), "", "gb18030");
    download->start();
    ASSERT_EQ(finish(*download), TDownloadItem::Done) << download->getLastErrorStr();
    EXPECT_EQ(scratch.readFile(c.file), c.entry ? zipfixtures::unzipEntry(archive, c.entry) : c.text);
    EXPECT_FALSE(fs::exists(scratch.native("file.bin.qvtmp")));
  }
  EXPECT_EQ(scratch.readFile("readme.txt"), "read me\n");
}

TEST_F(DownloadNetTest, StopDuringASlowTransferKeepsThePart) {
  store("f", pattern(1 << 20));
  auto download = item("/download/stored/f?slow=1", "pos");
  download->start();
  ASSERT_TRUE(host->runUntil([&] { return download->getDownloadSize() > 0; }));
  download->stop();
  ASSERT_EQ(finish(*download), TDownloadItem::Failed);
  EXPECT_EQ(notes.back(), (Note{6, 2, 1}));
  EXPECT_EQ(download->getLastErrorStr(), "User beak");
  EXPECT_TRUE(fs::exists(scratch.native("file.bin.qvtmp")));
  EXPECT_FALSE(fs::exists(scratch.native("file.bin")));
}

// Names planted where a download keeps its temporary file: none is written
// through or into, plain or resumed; the item fails at once, at the request
// step, with the system's reason.
TEST_F(DownloadNetTest, APlantedTemporaryNameIsNeitherFollowedNorWritten) {
  store("f", "fresh bytes");
  const fs::path temp = scratch.native("file.bin.qvtmp");
  const struct {
    const char* what;
    std::function<bool()> plant;  // false: this user cannot plant it
    const char* tempKeeps;        // what the planted file still holds
  } plants[] = {
      {"link", [&] { return fs::create_symlink(scratch.native("victim"), temp), true; }, nullptr},
      {"dangling link", [&] { return fs::create_symlink(scratch.native("absent"), temp), true; }, nullptr},
      {"hard link", [&] { return fs::create_hard_link(scratch.native("victim"), temp), true; }, "precious"},
      {"fifo", [&] { return ::mkfifo(temp.c_str(), 0600) == 0; }, nullptr},
      {"file of another user",
       [&] {
         scratch.writeFile("file.bin.qvtmp", "theirs");
         ::chmod(temp.c_str(), 0666);
         return ::chown(temp.c_str(), 65534, 65534) == 0;  // root only
       },
       "theirs"},
  };
  for (const auto& p : plants) {
    for (const char* key : {"", "pos"}) {
      SCOPED_TRACE(std::string(p.what) + (*key ? " resumed" : ""));
      fs::remove(temp);
      scratch.writeFile("victim", "precious");
      if (!p.plant()) continue;
      notes.clear();
      auto download = item("/download/stored/f", key);
      download->start();
      ASSERT_EQ(finish(*download), TDownloadItem::Failed);
      EXPECT_EQ(notes, (std::vector<Note>{Note{6, 1, 1}}));
      EXPECT_EQ(download->getLastErrorNum(), 9);
      EXPECT_EQ(download->getLastErrorStr().rfind("(", 0), 0u) << download->getLastErrorStr();
      EXPECT_EQ(scratch.readFile("victim"), "precious");
      EXPECT_FALSE(fs::exists(scratch.native("absent")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.native("file.bin"))));
      EXPECT_TRUE(fs::exists(fs::symlink_status(temp)));
      if (p.tempKeeps) {
        EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), p.tempKeeps);
      }
    }
  }
}

// reset abandons the request in flight: nothing of it reports any more, and
// the item starts again from state 0.
TEST_F(DownloadNetTest, ResetMidTransferThenStartAgain) {
  const std::string bytes = pattern(64 << 10);
  store("f", bytes);
  store("g", "the next download");
  auto download = item("/download/stored/f?slow=1");
  download->start();
  ASSERT_TRUE(host->runUntil([&] { return !notes.empty(); }));
  const std::vector<Note> before = notes;
  download->reset();
  EXPECT_EQ(download->getDownloadSize(), 0u);
  EXPECT_EQ(download->getState(), TDownloadItem::Idle);
  EXPECT_EQ(download->getPercent(), 0);
  // A second download runs to its end on the same host and network: the
  // abandoned request has had every chance to report by then.
  auto next = std::make_shared<TDownloadItem>(host, 2);
  ASSERT_TRUE(next->initWithUrl(server.url("/download/stored/g"), "", scratch.wide() + u"/", u"", u"g.bin", 0, "",
                                0, "", notify));
  next->start();
  ASSERT_EQ(finish(*next), TDownloadItem::Done);
  EXPECT_EQ(scratch.readFile("g.bin"), "the next download");
  std::vector<Note> forFirst;
  std::copy_if(notes.begin(), notes.end(), std::back_inserter(forFirst), [](const Note& n) { return std::get<2>(n) == 1; });
  EXPECT_EQ(forFirst, before);
  EXPECT_EQ(download->getState(), TDownloadItem::Idle);
  EXPECT_EQ(download->getLastErrorNum(), 0);

  // Started again, the item fetches the whole file afresh.
  notes.clear();
  download->start();
  ASSERT_EQ(finish(*download), TDownloadItem::Done);
  EXPECT_TRUE(scratch.readFile("file.bin") == bytes);
}

// A browser fetches only http and https for a page: any other scheme, asked
// for or reached by a redirect, fails as the network does.
TEST_F(DownloadNetTest, OnlyTheWebIsFetched) {
  scratch.writeFile("local.txt", "local secret");
  const std::string local = "file://" + scratch.native("local.txt").string();
  const std::string urls[] = {local, "file:///etc/hostname",
                              "ftp://127.0.0.1:" + std::to_string(server.port()) + "/f",
                              server.url("/echo/redirect?to=" + local)};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    notes.clear();
    auto download = std::make_shared<TDownloadItem>(host, 1);
    ASSERT_TRUE(download->initWithUrl(url, "", scratch.wide() + u"/", u"", u"file.bin", 0, "", 0, "", notify));
    download->start();
    ASSERT_EQ(finish(*download), TDownloadItem::Failed);
    EXPECT_EQ(notes, (std::vector<Note>{Note{6, 2, 1}}));
    EXPECT_EQ(download->getLastErrorNum(), 5);
    EXPECT_EQ(download->getLastErrorStr(), "query net error");
    EXPECT_FALSE(fs::exists(scratch.native("file.bin")));
    EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), "");
  }
}

TEST_F(DownloadNetTest, ExtractedFilesHaveTheModeOfADownload) {
  store("f", "plain");
  ASSERT_TRUE(zipfixtures::makeZip(server.store() / "pack.zip", "flatten"));
  auto plain = item("/download/stored/f");
  plain->start();
  ASSERT_EQ(finish(*plain), TDownloadItem::Done);
  notes.clear();
  auto zipped = item("/download/stored/pack.zip", "", "gb18030");
  zipped->start();
  ASSERT_EQ(finish(*zipped), TDownloadItem::Done);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const auto modeOf = [&](const char* name) {
    struct stat st{};
    EXPECT_EQ(::stat(scratch.native(name).c_str(), &st), 0) << name;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(modeOf("file.bin"), 0666 & ~mask);
  EXPECT_EQ(modeOf("readme.txt"), modeOf("file.bin"));
  EXPECT_EQ(modeOf("docs_a/guide.txt"), modeOf("file.bin"));
}

}  // namespace
