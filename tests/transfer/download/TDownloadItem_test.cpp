/*
 * Tests a download item against a scripted browser host: each item is set up with a URL or
 * content, a folder and file name, and a notify function whose calls are recorded as (kind, value,
 * item id) notes. A test sets a `ScriptedResponse`, calls `start`, `stop` or `reset`, runs the
 * host loop, then checks the notes, state, error number and text, and the files in a scratch
 * folder. In these tests, kind 3 comes while receiving, 4 on success, 6 on failure with the step
 * as its value, and 1 during extraction. Data goes into "file.bin.qvtmp" and ends in "file.bin".
 * With a resume key, the bytes already on disk are named in the request URL. `HeldItem` pauses
 * extraction so that stop and reset can be tried mid-way.
 */
#include "transfer/download/TDownloadItem.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/support/FailingCloses.h"
#include "tests/support/ScratchFolder.h"
#include "tests/transfer/download/ZipFixtures.h"

namespace fs = std::filesystem;
using FB::testing::ScriptedResponse;

namespace {

using Note = std::tuple<std::int32_t, std::int32_t, std::uint64_t>;

ScriptedResponse answer(std::vector<std::string> blocks, std::uint64_t announced = 0) {
  // Blocks are delivered in order. An announced length of 0 means no length, so percent falls back
  // to the expected size.
  ScriptedResponse response;
  response.blocks = std::move(blocks);
  response.announcedLength = announced;
  return response;
}

// Only the status is set, so the answer has no body.
ScriptedResponse status(int code) {
  ScriptedResponse response;
  response.status = code;
  return response;
}

class DownloadItemTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Each notify call is stored as (kind, value, item id) in arrival order.
    notify = FB::testing::PageObject::function(host, [this](const FB::VariantList& args) {
      notes.emplace_back(args.at(0).convert_cast<std::int32_t>(), args.at(1).convert_cast<std::int32_t>(),
                         args.at(2).convert_cast<std::uint64_t>());
      return FB::variant();
    });
  }
  // Every started stream completes, so that nothing it holds outlives the
  // test.
  void TearDown() override { host->runUntilIdle(); }

  std::shared_ptr<TDownloadItem> makeItem(const std::string& url, std::uint64_t expected = 0,
                                          const std::string& resumeKey = "", const std::string& charset = "",
                                          const std::string& post = "") {
    // Id 7 is what the notes of items made here carry.
    auto item = std::make_shared<TDownloadItem>(host, 7);
    // An empty URL is still accepted here. The "no url" case fails only at `start`.
    EXPECT_TRUE(item->initWithUrl(url, post, scratch.wide() + u"/", u"", u"file.bin", expected, resumeKey, 0,
                                  charset, notify));
    return item;
  }
  void respond(ScriptedResponse response) {
    // The response is captured by value and given back for every request until the next `respond`.
    host->setResponder([response](const FB::testing::RecordedRequest&) { return response; });
  }
  std::string target() const { return scratch.readFile("file.bin"); }
  bool hasTemp() const { return fs::exists(scratch.native("file.bin.qvtmp")); }

  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  ScratchFolder scratch;
  std::shared_ptr<FB::testing::PageObject> notify;
  std::vector<Note> notes;
};

TEST_F(DownloadItemTest, MembersInPageOrder) {
  const auto item = makeItem("http://h/f");
  EXPECT_EQ(item->getMemberNames(),
            (std::vector<std::string>{"size", "size_str", "downloadSize", "downloadSize_str", "name", "state",
                                      "percent", "lastErrorStr", "lastErrorNum", "start", "reset", "stop"}));
  // The name comes back as UTF-16, as it was passed.
  EXPECT_EQ(item->getProperty("name"), FB::variant(std::u16string(u"file.bin")));
}

TEST_F(DownloadItemTest, ResumeRequestCarriesTheKeyAndTheBytesOnDisk) {
  struct Case {
    const char* url;
    const char* key;
    std::size_t onDisk;  // npos: no temporary file
    const char* expected;
  };
  // No temporary file and an empty one both give pos=0. An existing query gets '&'. The key "a
  // b&c" is form-encoded as "a+b%26c".
  const Case cases[] = {
      {"http://h/f", "pos", std::string::npos, "http://h/f?pos=0"},
      {"http://h/f", "pos", 0, "http://h/f?pos=0"},
      {"http://h/f?a=1", "pos", 1000, "http://h/f?a=1&pos=1000"},
      {"http://h/f", "a b&c", 1000, "http://h/f?a+b%26c=1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string(" ") + c.url);
    fs::remove(scratch.native("file.bin.qvtmp"));
    if (c.onDisk != std::string::npos) scratch.writeFile("file.bin.qvtmp", std::string(c.onDisk, 'x'));
    respond(answer({}, 0));
    auto item = makeItem(c.url, 0, c.key);
    item->start();
    ASSERT_FALSE(host->requests().empty());
    EXPECT_EQ(host->requests().back().url, c.expected);
    EXPECT_EQ(host->requests().back().method, "GET");
    // Every request asks for a buffer of 0x100000 bytes.
    EXPECT_EQ(host->requests().back().bufferSize, 0x100000u);
    // Before any data, the download size is the number of bytes already on disk.
    EXPECT_EQ(item->getDownloadSize(), c.onDisk == std::string::npos ? 0 : c.onDisk);
    // Each stream is run to its end before the next case removes the temporary file.
    host->runUntilIdle();
  }
}

TEST_F(DownloadItemTest, ResumedStartWithTheWholeFileOnDiskMakesNoRequest) {
  scratch.writeFile("file.bin.qvtmp", std::string(1000, 'z'));
  auto item = makeItem("http://h/f", 1000, "pos");
  // 1000 bytes on disk equal the expected 1000, so `start` ends the item as Done without a
  // request.
  item->start();
  EXPECT_TRUE(host->requests().empty());
  EXPECT_EQ(item->getState(), TDownloadItem::Done);
  host->runUntilIdle();
  // The done note is delivered only by the loop, not inside `start`.
  EXPECT_EQ(notes, (std::vector<Note>{{4, 100, 7}}));
  EXPECT_EQ(target(), std::string(1000, 'z'));
  EXPECT_FALSE(hasTemp());
}

TEST_F(DownloadItemTest, ResumedDownloadAppendsToTheTemporaryFile) {
  scratch.writeFile("file.bin.qvtmp", "first half,");
  // The answer announces only the 11 missing bytes.
  respond(answer({"second", " half"}, 11));
  auto item = makeItem("http://h/f", 22, "pos");
  item->start();
  host->runUntilIdle();
  EXPECT_EQ(target(), "first half,second half");
  // The stream announces only the rest; percent is of the whole file.
  EXPECT_EQ(notes, (std::vector<Note>{{3, 77, 7}, {3, 100, 7}, {4, 100, 7}}));
  EXPECT_EQ(item->getDownloadSizeText(), "22");
}

// Percent never passes 100, though a server may send more than it
// announced or the page expected.
TEST_F(DownloadItemTest, PercentFollowsTheAnnouncedLengthElseTheExpectedSize) {
  struct Case {
    std::uint64_t announced;
    std::uint64_t expected;
    std::vector<std::int32_t> percents;
  };
  // Each answer has two blocks of 500 bytes. With neither length, percent stays 0. Expected 4000
  // gives 12 (12.5 truncated), then 25. An announced 2000 wins over expected 1000. Announced 400
  // is passed and capped at 100.
  const Case cases[] = {
      {0, 0, {0, 0}},
      {0, 4000, {12, 25}},
      {2000, 1000, {25, 50}},
      {400, 0, {100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    notes.clear();
    respond(answer({std::string(500, 'a'), std::string(500, 'b')}, c.announced));
    auto item = makeItem("http://h/f", c.expected);
    item->start();
    host->runUntilIdle();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(std::get<1>(notes[0]), c.percents[0]);
    EXPECT_EQ(std::get<1>(notes[1]), c.percents[1]);
    EXPECT_EQ(notes[2], (Note{4, 100, 7}));
  }
}

TEST_F(DownloadItemTest, EachFailureIsReportedOnceWithItsStepAndError) {
  struct Case {
    const char* name;
    std::function<void(DownloadItemTest&)> arrange;
    std::string url;
    Note note;
    std::int32_t error;
    std::string text;
  };
  // The steps run 0 for no URL, 1 for a refused stream and 2 for a bad answer. Error 9 texts begin
  // with "(". Network failures give 5 and "query net error".
  const Case cases[] = {
      {"no url", [](DownloadItemTest&) {}, "", {6, 0, 7}, 1, ""},
      {"refused", [](DownloadItemTest& t) { t.host->refuseStreams(true); }, "http://h/f", {6, 1, 7}, 9, "("},
      {"404", [](DownloadItemTest& t) { t.respond(status(404)); }, "http://h/f", {6, 2, 7}, 5, "query net error"},
      {"500", [](DownloadItemTest& t) { t.respond(status(500)); }, "http://h/f", {6, 2, 7}, 5, "query net error"},
      {"broken",
       [](DownloadItemTest& t) {
         ScriptedResponse r = answer({"part"});
         r.transportFailure = true;
         t.respond(r);
       },
       "http://h/f", {6, 2, 7}, 5, "query net error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes.clear();
    // The "refused" case sets refusal on the shared host, so each case clears it first.
    host->refuseStreams(false);
    c.arrange(*this);
    auto item = makeItem(c.url);
    item->start();
    host->runUntilIdle();
    EXPECT_EQ(notes, std::vector<Note>{c.note});
    EXPECT_EQ(item->getState(), TDownloadItem::Failed);
    EXPECT_EQ(item->getLastErrorNum(), c.error);
    // A prefix check. For "no url", the empty text accepts any error text.
    EXPECT_EQ(item->getLastErrorStr().substr(0, c.text.size()), c.text);
  }
}

TEST_F(DownloadItemTest, FailedItemStartsAgainWithClearedErrors) {
  respond(status(404));
  auto item = makeItem("http://h/f");
  item->start();
  host->runUntilIdle();
  respond(answer({"fresh"}));
  // A restart clears percent and errors at once, but the state stays Failed until the loop runs
  // the new request.
  item->start();
  EXPECT_EQ(item->getState(), TDownloadItem::Failed);
  EXPECT_EQ(item->getPercent(), 0);
  EXPECT_EQ(item->getLastErrorNum(), 0);
  EXPECT_EQ(item->getLastErrorStr(), "");
  host->runUntilIdle();
  EXPECT_EQ(item->getState(), TDownloadItem::Done);
  EXPECT_EQ(target(), "fresh");
}

TEST_F(DownloadItemTest, StartOutsideIdleOrFailedDoesNothing) {
  ScriptedResponse hanging = answer({"x"});
  hanging.hang = true;
  respond(hanging);
  auto item = makeItem("http://h/f");
  item->start();
  host->runUntilIdle();
  ASSERT_EQ(item->getState(), TDownloadItem::Receiving);
  // A second `start` while Receiving makes no new request.
  item->start();
  EXPECT_EQ(host->requests().size(), 1u);
  item->stop();
  host->runUntilIdle();
  notes.clear();
  auto done = makeItem("http://h/g");
  respond(answer({"y"}));
  done->start();
  host->runUntilIdle();
  notes.clear();
  // Once an item is Done, `start` does nothing and sends no note, so the count stays at one
  // request per item.
  done->start();
  host->runUntilIdle();
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(host->requests().size(), 2u);
}

TEST_F(DownloadItemTest, StopBeforeDataReportsTheUserBreakOnce) {
  respond(answer({"never"}));
  auto item = makeItem("http://h/f");
  item->start();
  // Stopping before the loop runs makes the item Stopped at once. The single failure note comes
  // from the loop.
  item->stop();
  EXPECT_EQ(item->getState(), TDownloadItem::Stopped);
  host->runUntilIdle();
  EXPECT_EQ(notes, (std::vector<Note>{{6, 2, 7}}));
  EXPECT_EQ(item->getLastErrorNum(), 2);
  EXPECT_EQ(item->getLastErrorStr(), "User beak");
}

TEST_F(DownloadItemTest, StopWhileReceivingKeepsWhatArrived) {
  ScriptedResponse hanging = answer({"kept"});
  hanging.hang = true;
  respond(hanging);
  auto item = makeItem("http://h/f");
  item->start();
  host->runUntilIdle();
  item->stop();
  EXPECT_EQ(item->getState(), TDownloadItem::Stopped);
  host->runUntilIdle();
  // With no length announced, the one block gives 0 percent. The stop keeps the received bytes in
  // the temporary file and creates no target.
  EXPECT_EQ(notes, (std::vector<Note>{{3, 0, 7}, {6, 2, 7}}));
  EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), "kept");
  EXPECT_FALSE(fs::exists(scratch.native("file.bin")));
}

TEST_F(DownloadItemTest, StopOnAnIdleItemIsForever) {
  auto item = makeItem("http://h/f");
  // Stopping an idle item is permanent: the later `start` sends no request.
  item->stop();
  item->start();
  host->runUntilIdle();
  EXPECT_EQ(item->getState(), TDownloadItem::Stopped);
  EXPECT_TRUE(host->requests().empty());
  EXPECT_TRUE(notes.empty());
}

TEST_F(DownloadItemTest, EmptyAnswerNeverPassesOffAnOlderTemporaryFile) {
  scratch.writeFile("file.bin.qvtmp", "stale bytes from an earlier try");
  respond(answer({}));
  auto item = makeItem("http://h/f");
  item->start();
  host->runUntilIdle();
  EXPECT_EQ(item->getState(), TDownloadItem::Done);
  // A download without a resume key does not build on the stale temporary file. An empty answer
  // gives an empty target.
  EXPECT_EQ(target(), "");
}

// A commit that fails keeps the old target and the temporary file: a
// folder in the target's place, or a close that reports a write that failed
// late (FUSE, network file systems), which is a failed write.
TEST_F(DownloadItemTest, FailedCommitKeepsTheOldTargetAndFails) {
  const struct {
    const char* what;
    const char* old;  // the file that holds "old"
    bool closeFails;
    const char* text;
  } cases[] = {
      {"a folder at the target", "file.bin/inside", false, "(21)"},
      {"a close that fails", "file.bin", true, "(5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notes.clear();
    // `remove_all`, because the folder case leaves a directory at "file.bin".
    fs::remove_all(scratch.native("file.bin"));
    fs::create_directories(scratch.native(c.old).parent_path());
    scratch.writeFile(c.old, "old");
    // Closes fail only while this object lives. It is reset after the loop, so the file checks
    // below read normally.
    std::optional<FailingCloses> failing;
    if (c.closeFails) failing.emplace(scratch.root());
    respond(answer({"new"}));
    auto item = makeItem("http://h/f");
    item->start();
    host->runUntilIdle();
    failing.reset();
    EXPECT_EQ(notes, (std::vector<Note>{{3, 0, 7}, {6, 2, 7}}));
    EXPECT_EQ(item->getLastErrorNum(), 9);
    EXPECT_EQ(item->getLastErrorStr().rfind(c.text, 0), 0u) << item->getLastErrorStr();
    EXPECT_EQ(scratch.readFile(c.old), "old");
    EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), "new");
  }
}

TEST_F(DownloadItemTest, FailedBlockWriteFailsTheItemOnce) {
  // A file-size limit makes the write fail as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // 64 bytes: the 32-byte block fits, and the 100-byte block passes the limit and fails the item.
  small.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &small);
  respond(answer({std::string(32, 'a'), std::string(100, 'b'), std::string(10, 'c')}));
  auto item = makeItem("http://h/f");
  item->start();
  host->runUntilIdle();
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(notes, (std::vector<Note>{{3, 0, 7}, {6, 2, 7}}));
  EXPECT_EQ(item->getLastErrorNum(), 9);
  EXPECT_FALSE(fs::exists(scratch.native("file.bin")));
}

// A close that reports a write that failed late fails a content item and
// an extraction as it fails a plain download: nothing reaches the target.
TEST_F(DownloadItemTest, ACloseThatFailsFailsContentItemsAndExtractions) {
  scratch.writeFile("file.bin", "old");
  {
    const FailingCloses failing(scratch.root());
    auto content = std::make_shared<TDownloadItem>(host, 8);
    ASSERT_TRUE(content->initWithContent("content", scratch.wide() + u"/", u"", u"file.bin", notify));
    // A content item writes inside `initWithContent`, so it has already Failed when that returns.
    EXPECT_EQ(content->getState(), TDownloadItem::Failed);
    EXPECT_EQ(content->getLastErrorNum(), 9);
    EXPECT_EQ(content->getLastErrorStr().rfind("(5)", 0), 0u) << content->getLastErrorStr();
  }
  EXPECT_EQ(target(), "old");
  EXPECT_FALSE(hasTemp());

  // The archive is closed before the extraction reads it.
  ASSERT_TRUE(zipfixtures::makeZip(scratch.native("four.zip"), "four"));
  // The whole archive arrives as one block, then is extracted because a charset is given.
  respond(answer({scratch.readFile("four.zip")}));
  const FailingCloses failing(scratch.root());
  auto zipped = makeItem("http://h/f", 0, "", "gb18030");
  zipped->start();
  host->runUntilIdle();
  EXPECT_EQ(notes, (std::vector<Note>{{3, 0, 7}, {6, 2, 7}}));
  EXPECT_EQ(zipped->getLastErrorStr().rfind("(5)", 0), 0u) << zipped->getLastErrorStr();
  // No entry of the archive may appear.
  EXPECT_FALSE(fs::exists(scratch.native("0.txt")));
}

// reset abandons the request without a word; the item, receiving or
// stopped with its request still to end, can then be started again.
TEST_F(DownloadItemTest, ResetDuringTransferReportsNothingAndMakesTheItemStartable) {
  for (const bool stopFirst : {false, true}) {
    SCOPED_TRACE(stopFirst ? "stopped" : "receiving");
    notes.clear();
    ScriptedResponse hanging = answer({"old-"}, 10);
    hanging.hang = true;
    respond(hanging);
    auto item = makeItem("http://h/f");
    item->start();
    host->runUntilIdle();
    // 4 of an announced 10 bytes give 40 percent.
    ASSERT_EQ(notes, (std::vector<Note>{{3, 40, 7}}));
    if (stopFirst) item->stop();
    item->reset();
    // `reset` clears the download size at once, before the loop runs.
    EXPECT_EQ(item->getDownloadSize(), 0u);
    host->runUntilIdle();
    // The abandoned request sends nothing further.
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(item->getState(), TDownloadItem::Idle);
    EXPECT_EQ(item->getPercent(), 0);
    EXPECT_EQ(item->getLastErrorNum(), 0);
    EXPECT_EQ(item->getLastErrorStr(), "");

    respond(answer({"new"}));
    item->start();
    host->runUntilIdle();
    EXPECT_EQ(notes.back(), (Note{4, 100, 7}));
    // The fresh start replaces the earlier part, leaving only "new" in the target.
    EXPECT_EQ(target(), "new");
  }
}

TEST_F(DownloadItemTest, ResetBeforeDataLetsAFreshStartRun) {
  ScriptedResponse hanging;
  // A response with no blocks that never ends.
  hanging.hang = true;
  respond(hanging);
  auto item = makeItem("http://h/f");
  item->start();
  host->runUntilIdle();
  item->reset();
  host->runUntilIdle();
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(item->getState(), TDownloadItem::Idle);
  respond(answer({"new"}));
  item->start();
  host->runUntilIdle();
  // Only the fresh request reports: one receiving note, then done.
  EXPECT_EQ(notes, (std::vector<Note>{{3, 0, 7}, {4, 100, 7}}));
  EXPECT_EQ(target(), "new");
}

// With a known size, no more than it reaches the file: the block that would
// pass it fails the item with its own text, nothing is moved onto the
// target, and the temporary file goes back to what it held before the
// request, so that a later resume never builds on the excess.
TEST_F(DownloadItemTest, MoreBytesThanTheExpectedSizeFailTheItem) {
  const struct {
    const char* what;
    const char* key;
    const char* onDisk;
    std::vector<std::string> blocks;
  } cases[] = {
      {"plain", "", nullptr, {"12345", "67890", "x"}},
      {"resumed, the whole file again without a length", "pos", "12345", {"12345", "67890"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notes.clear();
    fs::remove(scratch.native("file.bin.qvtmp"));
    // A null `onDisk` means the case starts with no temporary file.
    if (c.onDisk) scratch.writeFile("file.bin.qvtmp", c.onDisk);
    respond(answer(c.blocks));
    // The expected size is 10. In the plain case, 5 + 5 fit and "x" would be the 11th byte. In the
    // resumed case, 5 on disk plus the 10 sent pass 10.
    auto item = makeItem("http://h/f", 10, c.key);
    item->start();
    host->runUntilIdle();
    EXPECT_EQ(notes.back(), (Note{6, 2, 7}));
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return std::get<0>(n) == 6; }), 1);
    EXPECT_EQ(item->getLastErrorNum(), 5);
    EXPECT_EQ(item->getLastErrorStr(), TDownloadItem::kTooLong);
    EXPECT_FALSE(fs::exists(scratch.native("file.bin")));
    // The temporary file goes back to what it held before the request, and to empty when it had
    // nothing.
    EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), c.onDisk ? c.onDisk : "");
  }
}

// A server that ignores the resume key sends the whole file: when the
// announced length is the expected size and the answer begins as the part on
// disk does, the answer replaces the part.  A length equal to the size that
// comes with other bytes is taken for a false length of the rest.  A part
// longer than the expected size is no head of the file: the download starts
// over from 0.
TEST_F(DownloadItemTest, AWholeAnswerToAResumeStartsTheFileOver) {
  const struct {
    const char* what;
    std::string onDisk;
    std::vector<std::string> blocks;
    const char* url;
    std::vector<Note> notes;
  } cases[] = {
      {"the server ignored the key", "012", {"01234", "56789"}, "http://h/f?pos=3",
       {{3, 50, 7}, {3, 100, 7}, {4, 100, 7}}},
      {"a false length with the rest", "01234", {"56789"}, "http://h/f?pos=5", {{3, 66, 7}, {4, 100, 7}}},
      {"more than the size on disk", std::string(25, 'z'), {"01234", "56789"}, "http://h/f?pos=0",
       {{3, 50, 7}, {3, 100, 7}, {4, 100, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notes.clear();
    scratch.writeFile("file.bin.qvtmp", c.onDisk);
    respond(answer(c.blocks, 10));
    auto item = makeItem("http://h/f", 10, "pos");
    item->start();
    host->runUntilIdle();
    EXPECT_EQ(host->requests().back().url, c.url);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(target(), "0123456789");
    EXPECT_EQ(item->getDownloadSize(), 10u);
  }
}

// Two items of one target: the first keeps its temporary file while it
// lives; the second fails at its start and writes nothing, and runs once the
// first has ended.  A content item of the same target fails the same way.
TEST_F(DownloadItemTest, TwoItemsOfOneTargetNeverShareItsFile) {
  ScriptedResponse hanging = answer({"first "});
  hanging.hang = true;
  respond(hanging);
  auto first = makeItem("http://h/f");
  first->start();
  host->runUntilIdle();
  ASSERT_EQ(first->getState(), TDownloadItem::Receiving);

  // Id 8 marks this item's notes.
  auto second = std::make_shared<TDownloadItem>(host, 8);
  ASSERT_TRUE(second->initWithUrl("http://h/g", "", scratch.wide() + u"/", u"", u"file.bin", 0, "", 0, "", notify));
  second->start();
  host->runUntilIdle();
  // Failing at step 1 means the second item never sent a request, as the count of one below shows.
  EXPECT_EQ(notes.back(), (Note{6, 1, 8}));
  EXPECT_EQ(second->getLastErrorNum(), 9);
  EXPECT_EQ(second->getLastErrorStr().rfind("(16)", 0), 0u) << second->getLastErrorStr();
  EXPECT_EQ(host->requests().size(), 1u);

  auto content = std::make_shared<TDownloadItem>(host, 9);
  // Content for the same target fails inside `initWithContent`. The first item's bytes stay
  // untouched.
  ASSERT_TRUE(content->initWithContent("content", scratch.wide() + u"/", u"", u"file.bin", notify));
  EXPECT_EQ(content->getState(), TDownloadItem::Failed);
  EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), "first ");

  // Only after the first item has ended can the second one take the file.
  first->stop();
  host->runUntilIdle();
  respond(answer({"second"}));
  second->start();
  host->runUntilIdle();
  EXPECT_EQ(notes.back(), (Note{4, 100, 8}));
  EXPECT_EQ(target(), "second");
}

// The hold is the file's lock, so a download of another process (here: a
// lock taken through a descriptor of its own) keeps the file as well.
TEST_F(DownloadItemTest, ATemporaryFileLockedElsewhereIsNotWritten) {
  scratch.writeFile("file.bin.qvtmp", "theirs");
  // A lock taken through a descriptor of its own, as another process would hold it.
  const int fd = ::open(scratch.native("file.bin.qvtmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  respond(answer({"ours"}));
  auto item = makeItem("http://h/f");
  item->start();
  host->runUntilIdle();
  // A single note: the item fails at step 1 without writing.
  EXPECT_EQ(notes, (std::vector<Note>{{6, 1, 7}}));
  EXPECT_EQ(scratch.readFile("file.bin.qvtmp"), "theirs");
  ::close(fd);
  item->start();
  host->runUntilIdle();
  EXPECT_EQ(target(), "ours");
}

TEST_F(DownloadItemTest, PostSendsThePostData) {
  respond(answer({"ok"}));
  auto item = makeItem("http://h/f", 0, "", "", "a=1&b=2");
  item->start();
  ASSERT_EQ(host->requests().size(), 1u);
  EXPECT_EQ(host->requests()[0].method, "POST");
  EXPECT_EQ(host->requests()[0].postData, "a=1&b=2");
  // A POST carries the body as given and adds no headers of its own.
  EXPECT_EQ(host->requests()[0].postHeaders, "");
}

TEST_F(DownloadItemTest, AnItemDroppedMidRequestIsNotReached) {
  ScriptedResponse hanging = answer({"x"});
  respond(hanging);
  auto item = makeItem("http://h/f");
  item->start();
  // The item is dropped while its request is still pending. The loop then completes the request,
  // and no note may arrive.
  item.reset();
  host->runUntilIdle();
  EXPECT_TRUE(notes.empty());
}

TEST_F(DownloadItemTest, ExtractsTheArchiveAndReportsEachEntry) {
  ASSERT_TRUE(zipfixtures::makeZip(scratch.native("four.zip"), "four"));
  respond(answer({scratch.readFile("four.zip")}));
  // A non-empty charset is what makes these items extract the download.
  auto item = makeItem("http://h/f", 0, "", "gb18030");
  item->start();
  ASSERT_TRUE(host->runUntil([&] { return !notes.empty() && std::get<0>(notes.back()) == 4; }));
  // A receiving note, the extraction notes as kind 1, then done. The archive itself is removed
  // afterwards.
  EXPECT_EQ(notes, (std::vector<Note>{{3, 0, 7}, {1, 0, 7}, {1, 0, 7}, {1, 25, 7}, {1, 50, 7}, {1, 75, 7},
                                      {4, 100, 7}}));
  EXPECT_EQ(scratch.readFile("3.txt"), "entry 3");
  EXPECT_FALSE(hasTemp());
}

TEST_F(DownloadItemTest, FailedExtractionKeepsTheArchive) {
  respond(answer({"not a zip archive"}));
  // Garbage fed as an archive fails at step 4 with error number 0 but a non-empty text, and the
  // download is kept.
  auto item = makeItem("http://h/f", 0, "", "utf-8");
  item->start();
  ASSERT_TRUE(host->runUntil([&] { return !notes.empty() && std::get<0>(notes.back()) == 6; }));
  EXPECT_EQ(notes.back(), (Note{6, 4, 7}));
  EXPECT_EQ(item->getLastErrorNum(), 0);
  EXPECT_NE(item->getLastErrorStr(), "");
  EXPECT_TRUE(hasTemp());
}

// Holds the extraction at its first entry until the test has stopped it.
class HeldItem : public TDownloadItem {
 public:
  using TDownloadItem::TDownloadItem;
  // Runs on the extracting thread and blocks there until `release`. It sets `reached_` first so
  // the test thread can wake.
  void onUnzipProgress(std::uint64_t index, std::uint64_t count) override {
    {
      std::unique_lock lock(mutex_);
      reached_ = true;
      wake_.notify_all();
      wake_.wait(lock, [this] { return released_; });
    }
    // After the release, the base class still handles the progress, so its note is sent.
    TDownloadItem::onUnzipProgress(index, count);
  }
  // Blocks the test thread until extraction has reached its first entry.
  void waitUntilReached() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return reached_; });
  }
  // The flag is set under the mutex before notifying, so the waiting thread cannot miss it.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool reached_ = false;
  bool released_ = false;
};

// A stop meets the extraction between two entries and ends it; a reset
// abandons requests only, and the extraction goes on to its end.
TEST_F(DownloadItemTest, StopOrResetWhileUnzipping) {
  ASSERT_TRUE(zipfixtures::makeZip(scratch.native("four.zip"), "four"));
  const struct {
    const char* what;
    // A pointer to a member lets one loop try both `stop` and `reset`.
    void (TDownloadItem::*act)();
    Note last;
    bool extracted;
  } cases[] = {
      {"stop", &TDownloadItem::stop, {6, 2, 7}, false},
      {"reset", &TDownloadItem::reset, {4, 100, 7}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notes.clear();
    respond(answer({scratch.readFile("four.zip")}));
    auto item = std::make_shared<HeldItem>(host, 7);
    ASSERT_TRUE(
        item->initWithUrl("http://h/f", "", scratch.wide() + u"/", u"", u"file.bin", 0, "", 0, "utf-8", notify));
    item->start();
    host->runUntilIdle();
    // Acting only after this makes sure the item is in Unzipping and held at an entry.
    item->waitUntilReached();
    EXPECT_EQ(item->getState(), TDownloadItem::Unzipping);
    ((*item).*c.act)();
    item->release();
    // Runs until a note that is not extraction progress arrives: the failure after a stop, or done
    // after a reset.
    ASSERT_TRUE(host->runUntil([&] { return !notes.empty() && std::get<0>(notes.back()) != 1; }));
    EXPECT_EQ(notes.back(), c.last);
    EXPECT_EQ(item->getLastErrorStr(), c.extracted ? "" : "User beak");
    EXPECT_EQ(fs::exists(scratch.native("0.txt")), c.extracted);
    EXPECT_EQ(scratch.readFile("3.txt"), c.extracted ? "entry 3" : "");
    // A stop keeps the downloaded archive. A completed extraction removes it.
    EXPECT_EQ(hasTemp(), !c.extracted);
  }
}

}  // namespace
