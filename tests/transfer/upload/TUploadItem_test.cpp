/*
 * Drives whole uploads of scratch files through a scripted browser host and checks states,
 * percentages, errors, notify notes and requests sent. An item runs its checksum pass off the
 * page's thread in state 1, queries the server in state 2, posts blocks in state 3, and ends in 5
 * when done, 4 when the server confirms the checksum, or 6 on failure; stop moves it to 7. The
 * fixture's answer method plays a normal server unless queryAnswers or blockAnswers hold scripted
 * replies, used front first, and each notify call becomes a (state, percent, item index) note.
 */
#include "transfer/upload/TUploadItem.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <deque>
#include <new>
#include <optional>
#include <tuple>

#include "platform/fb/PluginCore.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/transfer/upload/UploadTestSupport.h"

namespace {

using FB::testing::PageObject;
using FB::testing::RecordedRequest;
using FB::testing::ScriptedResponse;
using FB::testing::TestBrowserHost;
using Note = std::tuple<int, int, std::uint64_t>;

// A host over a test host whose queue finds no memory for some of the
// calls made from other threads than the page's (numbered from 1), as the
// checksum pass's thread sees when memory runs out.
class StarvedHost : public FB::BrowserHost {
 public:
  // Calls are numbered from 1 in arrival order and last_ is firstStarved + starved - 1. With
  // firstStarved 2 and starved 1 only the second call throws, while starved 8 from 1 covers calls
  // 1 to 8.
  StarvedHost(std::shared_ptr<TestBrowserHost> inner, int firstStarved, int starved)
      : inner_(std::move(inner)), first_(firstStarved), last_(firstStarved + starved - 1) {}

 protected:
  bool doScheduleOnMainThread(std::function<void()> call) override {
    // Calls from the page's own thread are neither counted nor starved, so only reports from the
    // pass thread can fail.
    if (!isMainThread()) {
      const int n = ++calls_;
      // bad_alloc is thrown before the call reaches the inner queue, so that call never runs.
      if (n >= first_ && n <= last_) throw std::bad_alloc();
    }
    return inner_->scheduleOnMainThread(std::move(call));
  }
  FB::BrowserStreamPtr doCreateStream(const FB::BrowserStreamRequest& request) override {
    return inner_->createStream(request);
  }

 private:
  const std::shared_ptr<TestBrowserHost> inner_;
  const int first_;
  const int last_;
  std::atomic<int> calls_{0};
};

std::string queryValue(const std::string& url, const std::string& key) {
  for (const auto& pair : FB::URI::fromString(url).query_data)
    if (pair.key == key) return pair.value;
  return "";
}

bool isQuery(const RecordedRequest& r) { return r.url.find("/query") != std::string::npos; }

// uncompress needs the output capacity up front: size is an upper bound and n comes back as the
// real length. Bad data gives a marker text, so a comparison fails instead of the test throwing.
std::string inflate(const std::string& z, std::size_t size) {
  std::string out(size, '\0');
  uLongf n = size;
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()), z.size()) != Z_OK)
    return "<bad zlib data>";
  out.resize(n);
  return out;
}

class UploadItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FB::PluginCore::setPlatform("Linux", "NPAPI");
    host->setResponder([this](const RecordedRequest& r) { return answer(r); });
  }

  // The normal server: a new attachment from 0, blocks confirmed in full.
  ScriptedResponse answer(const RecordedRequest& r) {
    ScriptedResponse response;
    if (isQuery(r)) {
      // The default reply opens attachment a1 at offset 0 and offers deflate, so compression stays
      // on when the item asks for it.
      response.blocks = {queryAnswers.empty() ? "S_OK\nattid=a1\noffset=0\nacceptEncoding=deflate\n" : next(queryAnswers)};
    } else if (!blockAnswers.empty()) {
      response.blocks = {next(blockAnswers)};
    } else {
      // The normal block reply confirms offset plus the bytes received, counted after inflating a
      // deflated block, so the item moves on by exactly one block.
      const std::uint64_t offset = std::stoull(queryValue(r.url, "offset"));
      const bool deflated = queryValue(r.url, "contentEncoding") == "deflate";
      // 1 << 24 bytes (16 MiB) of room covers every block these tests send.
      const std::uint64_t count = deflated ? inflate(r.postData, 1 << 24).size() : r.postData.size();
      response.blocks = {"S_OK\n<actualSize>" + std::to_string(offset + count) + "</actualSize>\n"};
    }
    // "<fail>" becomes a transport failure with no body and "<hang>" a reply that never completes,
    // which lets tests stop an item mid-request.
    if (response.blocks[0] == "<fail>") {
      response.blocks.clear();
      response.transportFailure = true;
    }
    if (response.blocks[0] == "<hang>") response.hang = true;
    return response;
  }

  static std::string next(std::deque<std::string>& answers) {
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }

  std::shared_ptr<TUploadItem> makeItem(const std::string& bytes, std::uint64_t blockSize = 0,
                                        std::uint64_t compression = 0, bool netfolder = true,
                                        FB::BrowserHostPtr itemHost = nullptr) {
    TUploadItem::Settings s;
    s.queryUrl = "http://mail.test/u/query";
    s.uploadUrl = "http://mail.test/u/block";
    s.blockSize = blockSize;
    s.compression = compression;
    s.netfolder = netfolder;
    // Every item in a test shares the fixture's notify function, so notes collect across items.
    // The index 3 given below is the third number of each note.
    s.notify = notify;
    auto item = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), itemHost ? itemHost : host, 3,
                                              scratch.file("up.bin", bytes));
    item->setup(s);
    return item;
  }

  bool runUntilState(const std::shared_ptr<TUploadItem>& item, std::initializer_list<int> states) {
    return host->runUntil([&] {
      for (const int s : states)
        if (item->getState() == s) return true;
      return false;
    });
  }

  // Runs until the item ends (4, 5 or 6) and the notify queue is empty.
  void finish(const std::shared_ptr<TUploadItem>& item) {
    ASSERT_TRUE(runUntilState(item, {4, 5, 6}));
    // The final state can be set before its notify has run, so the queue is drained to collect
    // every note.
    host->runUntilIdle();
  }

  std::vector<std::string> blockOffsets() const {
    std::vector<std::string> offsets;
    for (const auto& r : host->requests())
      if (!isQuery(r)) offsets.push_back(queryValue(r.url, "offset"));
    return offsets;
  }

  std::size_t queryCount() const {
    std::size_t n = 0;
    for (const auto& r : host->requests()) n += isQuery(r);
    return n;
  }

  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  uploadtest::Scratch scratch;
  std::vector<Note> notes;
  // Records state, percent and item index from the first three arguments and returns an empty
  // variant to the page.
  FB::JSObjectPtr notify = PageObject::function(host, [this](const FB::VariantList& a) {
    notes.emplace_back(a.at(0).convert_cast<int>(), a.at(1).convert_cast<int>(), a.at(2).convert_cast<std::uint64_t>());
    return FB::variant();
  });
  std::deque<std::string> queryAnswers;
  std::deque<std::string> blockAnswers;
};

TEST_F(UploadItemTest, NotifyTraceForA300ByteFileIn100ByteBlocks) {
  auto item = makeItem(std::string(300, 'x'), 100);
  item->start();
  // start hands the pass to another thread, so it returns with the item already in state 1.
  EXPECT_EQ(item->getState(), 1);
  finish(item);
  // The pass notes 1, 33, 66 and 100 percent, then 100 again. State 3 notes 0, 33 and 66 as the
  // three blocks go, and state 5 ends at 100.
  EXPECT_EQ(notes, (std::vector<Note>{{1, 1, 3}, {1, 33, 3}, {1, 66, 3}, {1, 100, 3}, {1, 100, 3},
                                      {3, 0, 3}, {3, 33, 3}, {3, 66, 3}, {5, 100, 3}}));
  EXPECT_EQ(item->getPercent(), 100);
  EXPECT_EQ(item->getAttachmentId(), "a1");
  EXPECT_EQ(blockOffsets(), (std::vector<std::string>{"0", "100", "200"}));
  const auto& query = host->requests().front();
  EXPECT_EQ(query.method, "POST");
  EXPECT_EQ(query.postHeaders, "");
  // The query is a form body: name, size, both checksums (crc2 url-encoded), attachId -1 for a new
  // attachment, and an empty display.
  EXPECT_EQ(query.postData, "fileName=up.bin&size=300&crc=" + item->crcText() +
                                "&attachId=-1&crc2=" + FB::URI::urlEncode(item->crc2Text()) + "&display=");
  const auto& block = host->requests()[1];
  EXPECT_EQ(block.url, "http://mail.test/u/block?offset=0&attachId=a1");
  EXPECT_EQ(block.postData, std::string(100, 'x'));
  // Outside IE each block carries a Content-Length equal to its body size.
  EXPECT_EQ(block.postHeaders, "Content-Type: application/octet-stream\nContent-Length: 100");
}

TEST_F(UploadItemTest, StartWithoutUrlsFailsAtStepZero) {
  auto item = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, scratch.file("a", "abc"));
  TUploadItem::Settings s;
  s.notify = notify;
  item->setup(s);
  item->start();
  // Without URLs start fails at once, before any pass, with error 1 and percent 0. The page hears
  // of it only when the queue runs.
  EXPECT_EQ(item->getState(), 6);
  EXPECT_EQ(item->getPercent(), 0);
  EXPECT_EQ(item->getLastErrorNum(), 1);
  EXPECT_EQ(item->getLastErrorStr(), "");
  host->runUntilIdle();
  EXPECT_EQ(notes, (std::vector<Note>{{6, 0, 0}}));
  EXPECT_TRUE(host->requests().empty());
}

TEST_F(UploadItemTest, StartIsRefusedOutsideIdleAndFailed) {
  auto item = makeItem("abc");
  item->start();
  item->start();  // in 1: nothing changes
  EXPECT_EQ(item->getState(), 1);
  finish(item);
  EXPECT_EQ(item->getState(), 5);
  const std::size_t requests = host->requests().size();
  const std::size_t noted = notes.size();
  item->start();
  EXPECT_EQ(item->getState(), 5);
  item->stop();  // a finished item only moves to 7, without a notify
  EXPECT_EQ(item->getState(), 7);
  item->start();
  host->runUntilIdle();
  EXPECT_EQ(item->getState(), 7);
  EXPECT_EQ(host->requests().size(), requests);
  EXPECT_EQ(notes.size(), noted);
}

TEST_F(UploadItemTest, StopDuringThePassEndsInStepTwoWithUserBeak) {
  auto item = makeItem(std::string(1000, 'y'));
  item->start();
  // stop changes the state at once. The pass then ends on its own thread and turns the item to 6.
  item->stop();
  EXPECT_EQ(item->getState(), 7);
  ASSERT_TRUE(runUntilState(item, {6}));
  host->runUntilIdle();
  // Percent 2 marks a failure in the pass, as 4 does in the query and 6 in the block upload.
  EXPECT_EQ(item->getPercent(), 2);
  EXPECT_EQ(item->getLastErrorNum(), 2);
  EXPECT_EQ(item->getLastErrorStr(), "User beak");
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), Note(6, 2, 3));
  EXPECT_TRUE(host->requests().empty());
  item->start();  // allowed again from 6
  EXPECT_EQ(item->getState(), 1);
  finish(item);
  EXPECT_EQ(item->getState(), 5);
}

TEST_F(UploadItemTest, StopWhileABlockIsInFlightClosesItAndFailsAtStepSix) {
  // The first block is confirmed to 100 and the second never answered, leaving the item in state 3
  // with a request open.
  blockAnswers = {"S_OK <actualSize>100</actualSize>", "<hang>"};
  auto item = makeItem(std::string(300, 'z'), 100);
  item->start();
  ASSERT_TRUE(host->runUntil([&] { return blockOffsets().size() == 2; }));
  host->runUntilIdle();
  EXPECT_EQ(item->getState(), 3);
  item->stop();
  EXPECT_EQ(item->getState(), 7);
  finish(item);
  EXPECT_EQ(item->getState(), 6);
  // The failure is placed at the block step, percent 6, with the same user-stop error as in the
  // pass.
  EXPECT_EQ(item->getPercent(), 6);
  EXPECT_EQ(item->getLastErrorNum(), 2);
  EXPECT_EQ(item->getLastErrorStr(), "User beak");
}

TEST_F(UploadItemTest, PassedCrc2ThatDiffersFailsThePass) {
  auto item = makeItem("");
  // setResume supplies a crc2 and an attachment id. The pass compares its own crc2 with the given
  // one and fails with error 4, putting both values in the text.
  item->setResume("bogus", "att9");
  item->start();
  finish(item);
  EXPECT_EQ(item->getState(), 6);
  EXPECT_EQ(item->getPercent(), 2);
  EXPECT_EQ(item->getLastErrorNum(), 4);
  EXPECT_EQ(item->getLastErrorStr(),
            "crc not the same as the passed 1B2M2Y8AsgTpgAmY7PhCfto5o+5ea0sNMlW/75VgGJCv2AcJ != bogus");
}

TEST_F(UploadItemTest, MissingFileFailsThePassWithTheSystemText) {
  auto item = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, scratch.missing("gone"));
  TUploadItem::Settings s;
  s.queryUrl = s.uploadUrl = "http://x/";
  item->setup(s);
  item->start();
  finish(item);
  EXPECT_EQ(item->getState(), 6);
  EXPECT_EQ(item->getPercent(), 2);
  EXPECT_EQ(item->getLastErrorNum(), 3);
  // rfind from 0 is a starts-with test, so any system text after this prefix is accepted.
  EXPECT_EQ(item->getLastErrorStr().rfind("seek file to begin to cal crc fail:(2)", 0), 0u);
}

TEST_F(UploadItemTest, QueryAnswers) {
  // crcOK ends at 4 with no blocks. An offset equal to the 300-byte size sends nothing, and an
  // offset past it starts again from 0. A reply without attid still uploads, with an empty id, and
  // an attid before -ERR is not taken. Every other reply fails at percent 4.
  const struct {
    const char* answer;
    int state, percent, error;
    std::string errorText;
    std::vector<std::string> blocks;
    std::string attachId;
  } cases[] = {
      {"S_OK\nattid=z1\ncrcOK=1\n", 4, 100, 0, "", {}, "z1"},
      {"S_OK attid=z2 offset=300", 5, 100, 0, "", {}, "z2"},
      {"S_OK attid=z3 offset=301", 5, 100, 0, "", {"0", "100", "200"}, "z3"},
      {"S_OK attid=z4 offset=200", 5, 100, 0, "", {"200"}, "z4"},
      {"S_OK", 5, 100, 0, "", {"0", "100", "200"}, ""},
      {"attid=z5 -ERR file_count_overflow", 6, 4, 7, "attid=z5 -ERR file_count_overflow", {}, ""},
      {"-ERR compose_not_found", 6, 4, 6, "-ERR compose_not_found", {}, ""},
      {"-ERR overflow", 6, 4, 8, "-ERR overflow", {}, ""},
      {"nothing", 6, 4, 9, "nothing", {}, ""},
      {"<fail>", 6, 4, 5, "query net error", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // A fresh host per row starts the request list empty. Notes still accumulate across rows but
    // are not checked here.
    host = TestBrowserHost::create();
    host->setResponder([this](const RecordedRequest& r) { return answer(r); });
    queryAnswers = {c.answer};
    auto item = makeItem(std::string(300, 'q'), 100);
    item->start();
    finish(item);
    EXPECT_EQ(item->getState(), c.state);
    EXPECT_EQ(item->getPercent(), c.percent);
    EXPECT_EQ(item->getLastErrorNum(), c.error);
    EXPECT_EQ(item->getLastErrorStr(), c.errorText);
    EXPECT_EQ(blockOffsets(), c.blocks);
    EXPECT_EQ(item->getAttachmentId(), c.attachId);
  }
}

TEST_F(UploadItemTest, BlockAnswers) {
  // With 5000 bytes in 2000-byte blocks, a reply of 1000 sends the next block from 1000, whose
  // normal reply of 3000 leads to the last one. 9999 leads on to 2000 and 4000, and exactly 5000
  // ends after one block. A multi-line -ERR keeps only the text after its first line.
  const struct {
    std::deque<std::string> answers;
    int state, percent, error;
    std::string errorText;
    std::vector<std::string> blocks;
  } cases[] = {
      // The server's count wins when behind; beyond the size the next block follows.
      {{"S_OK <actualSize>1000</actualSize>"}, 5, 100, 0, "", {"0", "1000", "3000"}},
      {{"S_OK <actualSize>9999</actualSize>"}, 5, 100, 0, "", {"0", "2000", "4000"}},
      {{"S_OK <actualSize>5000</actualSize>"}, 5, 100, 0, "", {"0"}},
      {{"S_OK <crcOK value=\"true\" type=\"boolean\"/>"}, 4, 100, 0, "", {"0"}},
      {{"S_OK crcOK true"}, 6, 6, 5, "upload respond crcOK has no boolean", {"0"}},
      {{"S_OK crcOK false boolean"}, 6, 6, 5, "upload respond crcOK return false", {"0"}},
      {{"S_OK"}, 6, 6, 5, "upload respond has no actualSize", {"0"}},
      {{"-ERR\nFA_UPLOAD_SIZE_EXCEEDED\n"}, 6, 6, 8, "FA_UPLOAD_SIZE_EXCEEDED\n", {"0"}},
      {{"-ERR FA_COMPOSE_NOT_FOUND"}, 6, 6, 6, "-ERR FA_COMPOSE_NOT_FOUND", {"0"}},
      {{"-ERR one line"}, 6, 6, 9, "-ERR one line", {"0"}},
      {{"<fail>"}, 6, 6, 5, "upload net error", {"0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.front());
    host = TestBrowserHost::create();
    host->setResponder([this](const RecordedRequest& r) { return answer(r); });
    blockAnswers = c.answers;
    auto item = makeItem(std::string(5000, 'b'), 2000);
    item->start();
    finish(item);
    EXPECT_EQ(item->getState(), c.state);
    EXPECT_EQ(item->getPercent(), c.percent);
    EXPECT_EQ(item->getLastErrorNum(), c.error);
    EXPECT_EQ(item->getLastErrorStr(), c.errorText);
    EXPECT_EQ(blockOffsets(), c.blocks);
  }
}

TEST_F(UploadItemTest, CompressedBlocksOnlyWhenAcceptedAndSmaller) {
  const std::string bytes = uploadtest::patternBytes(300000);
  // Level 6 and 100000-byte blocks over patterned bytes, with the default query reply accepting
  // deflate.
  auto item = makeItem(bytes, 100000, 6);
  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 5);
  std::string rebuilt;
  for (const auto& r : host->requests()) {
    if (isQuery(r)) continue;
    EXPECT_EQ(queryValue(r.url, "contentEncoding"), "deflate");
    // Each sent block is smaller than its piece, and Content-Length follows the compressed size.
    EXPECT_LT(r.postData.size(), 100000u);
    EXPECT_EQ(r.postHeaders, "Content-Type: application/octet-stream\nContent-Length: " + std::to_string(r.postData.size()));
    // Inflating the blocks in request order must rebuild the file, so each block is a whole piece
    // and they go in sequence.
    rebuilt += inflate(r.postData, 100000);
  }
  EXPECT_EQ(rebuilt, bytes);

  // Without "acceptEncoding=deflate" compression is switched off for good.
  host = TestBrowserHost::create();
  host->setResponder([this](const RecordedRequest& r) { return answer(r); });
  queryAnswers = {"S_OK attid=n1 offset=0"};
  auto plain = makeItem(bytes, 100000, 6);
  plain->start();
  finish(plain);
  ASSERT_EQ(plain->getState(), 5);
  // The item's level itself drops to 0, not just the encoding of these blocks.
  EXPECT_EQ(plain->compression(), 0u);
  for (const auto& r : host->requests()) EXPECT_EQ(r.url.find("contentEncoding"), std::string::npos);
}

// The next block is compressed while the one before travels; what goes out
// is still each piece of the file in zlib form at the level the item has
// when the piece is due (or the piece itself where that does not shrink),
// also when the page changes the level while a block is on its way.
TEST_F(UploadItemTest, BlocksCompressedAheadAreTheDeflatedPiecesAtTheLevelOfTheirTurn) {
  // 200000 pattern, 100000 random, 100000 pattern, then 50000 random with 33333 pattern make
  // 483333 bytes in five blocks. The random piece does not shrink and goes out plain.
  constexpr std::size_t kPiece = 100000;
  // The second block, compressed ahead at the first level, shrinks.
  const std::string bytes = uploadtest::patternBytes(2 * kPiece) + uploadtest::randomBytes(kPiece) +
                            uploadtest::patternBytes(3 * kPiece).substr(2 * kPiece) +
                            uploadtest::randomBytes(kPiece / 2, 9) + uploadtest::patternBytes(kPiece / 3);
  const struct {
    const char* name;
    std::optional<int> levelAfterFirstBlock;  // set by the page as the first block leaves
  } cases[] = {{"level kept", std::nullopt}, {"level lowered to 1", 1}, {"compression switched off", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = TestBrowserHost::create();
    host->setResponder([this](const RecordedRequest& r) { return answer(r); });
    auto item = makeItem(bytes, kPiece, 6);
    const std::weak_ptr<TUploadItem> weak = item;
    const auto changed = std::make_shared<bool>(false);
    const std::optional<int> newLevel = c.levelAfterFirstBlock;
    TUploadItem::Settings settings;
    settings.queryUrl = "http://mail.test/u/query";
    settings.uploadUrl = "http://mail.test/u/block";
    settings.blockSize = kPiece;
    settings.compression = 6;
    // At the first state-3 note, as the first block leaves, the level is changed once through
    // init, as a page would do it. The closure holds the item only weakly, so its stored notify
    // does not keep the item alive.
    settings.notify = PageObject::function(host, [this, weak, changed, newLevel](const FB::VariantList& a) {
      if (a.at(0).convert_cast<int>() == 3 && !*changed && newLevel) {
        *changed = true;
        auto options = PageObject::create(host);
        options->set("compress", *newLevel);
        if (auto live = weak.lock()) live->init(options);
      }
      return FB::variant();
    });
    item->setup(settings);
    item->start();
    finish(item);
    ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
    std::size_t blocks = 0;
    for (const auto& r : host->requests()) {
      if (isQuery(r)) continue;
      const std::uint64_t offset = std::stoull(queryValue(r.url, "offset"));
      SCOPED_TRACE("block at " + std::to_string(offset));
      // The block at 0 is due before the change, and every later block uses the new level, or 6
      // when none is set.
      const int level = offset == 0 || !c.levelAfterFirstBlock ? 6 : *c.levelAfterFirstBlock;
      const std::string piece = bytes.substr(offset, kPiece);
      // Level 0 expects the plain piece. Otherwise the expected body is the deflated piece when
      // that is smaller, else the piece itself.
      const auto packed = level == 0 ? std::nullopt : uploadtest::deflatedForm(level, piece);
      EXPECT_EQ(queryValue(r.url, "contentEncoding"), packed ? "deflate" : "");
      EXPECT_TRUE(r.postData == (packed ? *packed : piece));
      ++blocks;
    }
    EXPECT_EQ(blocks, (bytes.size() + kPiece - 1) / kPiece);
  }
}

TEST_F(UploadItemTest, BlockHeadersUnderIe) {
  FB::PluginCore::setPlatform("Windows", "IE");
  auto item = makeItem("abc");
  item->start();
  finish(item);
  // Under IE the block headers hold only the content type with CRLF, without Content-Length.
  EXPECT_EQ(host->requests().back().postHeaders, "Content-Type: application/octet-stream\r\n");
}

TEST_F(UploadItemTest, RestartAfterFailureWithKnownChecksumsQueriesAtOnce) {
  // The first block fails in transport, so the item ends in 6 after a successful pass and query,
  // keeping its checksums and the id a1.
  blockAnswers = {"<fail>"};
  auto item = makeItem(std::string(300, 'r'), 100);
  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 6);
  ASSERT_EQ(item->getAttachmentId(), "a1");
  notes.clear();
  const std::size_t queries = queryCount();
  item->start();
  // With checksums already known the pass is skipped: start moves to 2 and sends the query itself,
  // with no note yet.
  EXPECT_EQ(item->getState(), 2);
  EXPECT_EQ(queryCount(), queries + 1);  // sent inside start, before the queue runs
  EXPECT_TRUE(notes.empty());
  finish(item);
  EXPECT_EQ(item->getState(), 5);
  std::vector<std::string> queryBodies;
  for (const auto& r : host->requests())
    if (isQuery(r)) queryBodies.push_back(r.postData);
  ASSERT_EQ(queryBodies.size(), 2u);
  // The second query names attachment a1 instead of -1.
  EXPECT_NE(queryBodies[1].find("attachId=a1"), std::string::npos);

  // After reset the same start runs the pass again.
  item->reset();
  // An empty crcText shows the checksums were dropped.
  EXPECT_EQ(item->crcText(), "");
}

TEST_F(UploadItemTest, ResetMakesTheNextStartChecksumAgain) {
  blockAnswers = {"<fail>"};
  auto item = makeItem("abc");
  item->start();
  finish(item);
  item->reset();
  item->start();
  EXPECT_EQ(item->getState(), 1);
  finish(item);
  EXPECT_EQ(item->getState(), 5);
}

TEST_F(UploadItemTest, BlockSizeZeroAfterThePassUsesTheAutomaticRule) {
  blockAnswers = {"<fail>"};
  // 300000 bytes in 100000-byte blocks. The failed first block leaves the checksums in place for
  // the rerun.
  auto item = makeItem(std::string(300000, 'k'), 100000);
  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 6);
  auto options = PageObject::create(host);
  options->set("blocksize", 0);
  item->init(options);
  EXPECT_EQ(item->blockSize(), 0u);
  item->start();
  finish(item);
  EXPECT_EQ(item->getState(), 5);
  const auto offsets = blockOffsets();
  // The first recorded offset is the failed block. The rerun under the automatic rule sends blocks
  // from 0 and 204800, so its first block holds 204800 bytes.
  EXPECT_EQ(std::vector<std::string>(offsets.begin() + 1, offsets.end()),
            (std::vector<std::string>{"0", "204800"}));
}

TEST_F(UploadItemTest, CompletionForAGoneItemIsDropped) {
  blockAnswers = {"<hang>"};
  auto item = makeItem(std::string(300, 'g'), 100);
  item->start();
  ASSERT_TRUE(host->runUntil([&] { return !blockOffsets().empty(); }));
  host->runUntilIdle();
  item.reset();  // stops first, closing the request
  host->runUntilIdle();
  // No note follows the destruction: the last one is still state 3 at 0 percent.
  EXPECT_EQ(notes.back(), Note(3, 0, 3));
}

// The pass of a 1000-byte file queues three calls from its thread: the
// progress (1, 1) and (1, 100), then its end.  Whichever finds no memory,
// the item fails at the pass with no error number, as at a memory failure
// in any other step, and the page hears of it; with memory back it starts
// again.
TEST_F(UploadItemTest, PassThatCannotReportForWantOfMemoryFailsTheItem) {
  struct Row {
    const char* name;
    int firstStarved;
    int starved;
  };
  const Row rows[] = {
      {"the first progress", 1, 1},
      {"the last progress", 2, 1},
      {"the end, once", 3, 1},
      {"everything, for a while", 1, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    notes.clear();
    const std::size_t queries = queryCount();
    // Each row wraps the fixture host in a new StarvedHost, so counting restarts at 1 while
    // requests still land in the fixture host.
    auto item =
        makeItem(std::string(1000, 'm'), 0, 0, true, std::make_shared<StarvedHost>(host, row.firstStarved, row.starved));
    item->start();
    finish(item);
    EXPECT_EQ(item->getState(), 6);
    EXPECT_EQ(item->getPercent(), 2);
    // A memory failure carries no error number or text, unlike the other failures in the pass.
    EXPECT_EQ(item->getLastErrorNum(), 0);
    EXPECT_EQ(item->getLastErrorStr(), "");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), Note(6, 2, 3));
    EXPECT_EQ(queryCount(), queries);
    item->start();
    finish(item);
    EXPECT_EQ(item->getState(), 5);
  }
}

TEST_F(UploadItemTest, NetfolderOffSendsNoCrc2) {
  auto item = makeItem("abc", 0, 0, false);
  item->start();
  finish(item);
  // With netfolder off the query has no crc2 field and the item computes none.
  EXPECT_EQ(host->requests().front().postData.find("crc2="), std::string::npos);
  EXPECT_EQ(item->crc2Text(), "");
}

}  // namespace
