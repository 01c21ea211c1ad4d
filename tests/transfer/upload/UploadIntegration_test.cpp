// Uploads through the real network stack to the reference mail server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "host/net/CurlNetwork.h"
#include "platform/fb/URI.h"
#include "platform/fb/PluginCore.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/servers/ReferenceServer.h"
#include "tests/transfer/upload/UploadTestSupport.h"
#include "transfer/upload/TUploadItem.h"

namespace {

using FB::testing::TestBrowserHost;

class UploadIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    FB::PluginCore::setPlatform("Linux", "NPAPI");
    host->setStreamFactory(network->streamFactory());
  }
  // Blocks the network queued for a stream closed early may still wait in
  // the host's queue, holding the stream and with it the host: once the
  // network has stopped, they run and let go.
  void TearDown() override {
    network.reset();
    host->runUntilIdle();
  }

  std::shared_ptr<TUploadItem> makeItem(const std::u16string& path, const std::string& scenario,
                                        std::uint64_t blockSize, std::uint64_t compression) {
    TUploadItem::Settings s;
    s.queryUrl = server.url("/mail/" + scenario + "/query");
    s.uploadUrl = server.url("/mail/" + scenario + "/block");
    s.blockSize = blockSize;
    s.compression = compression;
    auto item = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, path);
    item->setup(s);
    return item;
  }

  void finish(const std::shared_ptr<TUploadItem>& item) {
    ASSERT_TRUE(host->runUntil([&] { return item->getState() >= 4 && item->getState() <= 6; },
                               std::chrono::seconds(60)));
  }

  // Runs the host until a file of the server holds text: for what reaches
  // the server but is never answered, such as a block the server holds.
  void awaitServerNote(const std::string& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.storedFile(file).find(text) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server never noted " << text;
      host->runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Every block request went out as the piece of the file at its offset,
  // in zlib form at `level` where that is smaller (and then marked so),
  // else as it is: the length sent and the server's note of each agree with
  // that, and the server, which inflates what it gets, holds the file.
  void expectExactBlocks(const std::string& bytes, const std::string& attachment, std::uint64_t block, int level) {
    std::size_t blocks = 0;
    for (const auto& r : host->requests()) {
      if (r.url.find("/block?") == std::string::npos || r.url.find("attachId=" + attachment) == std::string::npos)
        continue;
      const FB::URI uri = FB::URI::fromString(r.url);
      std::uint64_t offset = 0;
      bool deflated = false;
      for (const auto& pair : uri.query_data) {
        if (pair.key == "offset") offset = std::stoull(pair.value);
        if (pair.key == "contentEncoding") deflated = pair.value == "deflate";
      }
      SCOPED_TRACE("block at " + std::to_string(offset));
      const std::string piece = bytes.substr(offset, block);
      const auto packed = uploadtest::deflatedForm(level, piece);
      const std::size_t sent = packed ? packed->size() : piece.size();
      EXPECT_EQ(deflated, packed.has_value());
      EXPECT_TRUE(r.postHeaders.ends_with("Content-Length: " + std::to_string(sent))) << r.postHeaders;
      const std::string note = "block offset=" + std::to_string(offset) + " bytes=" + std::to_string(sent) +
                               " deflate=" + (packed ? "1" : "0");
      // A block the server holds unanswered leaves no note of what it kept.
      const std::string log = server.storedFile(attachment + ".log");
      if (log.find("hang offset=" + std::to_string(offset)) == std::string::npos) {
        EXPECT_NE(log.find(note), std::string::npos) << log;
      }
      ++blocks;
    }
    EXPECT_GT(blocks, 0u);
    EXPECT_TRUE(server.storedFile(attachment + ".data") == bytes);
  }

  std::size_t requestsFor(const std::string& urlPart) const {
    const auto& all = host->requests();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& r) {
      return r.url.find(urlPart) != std::string::npos;
    }));
  }

  qvtest::ReferenceServer server{QV_SERVERS_DIR "/mailserver.py"};
  std::shared_ptr<hostnet::CurlNetwork> network = hostnet::CurlNetwork::create();
  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  uploadtest::Scratch scratch;
};

constexpr std::uint64_t kBlock = 256 * 1024;

TEST_F(UploadIntegration, MultiBlockCompressedUploadArrivesWhole) {
  const std::string bytes = uploadtest::patternBytes(1000000);
  auto item = makeItem(scratch.file("c.bin", bytes), "plain", kBlock, 6);
  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
  EXPECT_EQ(item->getAttachmentId(), "att1");
  EXPECT_TRUE(server.storedFile("att1.data") == bytes);
  const std::string log = server.storedFile("att1.log");
  EXPECT_NE(log.find("block offset=0 "), std::string::npos);
  EXPECT_NE(log.find("block offset=786432 "), std::string::npos);
  EXPECT_EQ(log.find("deflate=0"), std::string::npos) << log;
}

// Pieces that shrink and pieces that do not, so that blocks compressed
// ahead of their turn go out both ways.
std::string mixedBytes() {
  return uploadtest::patternBytes(300000) + uploadtest::randomBytes(300000) + uploadtest::patternBytes(250000) +
         uploadtest::randomBytes(150001, 3);
}

TEST_F(UploadIntegration, CompressedBlocksArriveAsTheExactDeflatedPieces) {
  const std::string bytes = mixedBytes();
  for (const char* scenario : {"plain", "actual_size_behind"}) {
    SCOPED_TRACE(scenario);
    auto item = makeItem(scratch.file(std::string(scenario) + ".bin", bytes), scenario, kBlock, 6);
    item->start();
    finish(item);
    ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
    expectExactBlocks(bytes, item->getAttachmentId(), kBlock, 6);
  }
}

// A stop while a block hangs, with the next one compressed ahead, and a
// start again (after a reset, which checksums again): the upload goes on
// from what the server holds, each block compressed for its own offset.
TEST_F(UploadIntegration, CompressedUploadResumesAfterStopAndReset) {
  const std::string bytes = mixedBytes();
  for (const bool withReset : {false, true}) {
    SCOPED_TRACE(withReset ? "stop, reset, start" : "stop, start");
    auto item = makeItem(scratch.file(withReset ? "reset.bin" : "stop.bin", bytes), "hang_at_second_block", kBlock, 6);
    item->start();
    ASSERT_TRUE(host->runUntil([&] { return !item->getAttachmentId().empty(); }, std::chrono::seconds(60)));
    const std::string attachment = item->getAttachmentId();
    awaitServerNote(attachment + ".log", "hang offset=262144");
    item->stop();
    finish(item);
    ASSERT_EQ(item->getState(), 6);
    EXPECT_EQ(item->getLastErrorStr(), "User beak");
    ASSERT_TRUE(server.storedFile(attachment + ".data") == bytes.substr(0, kBlock));

    if (withReset) item->reset();
    item->start();
    finish(item);
    ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
    EXPECT_EQ(item->getAttachmentId(), attachment);
    expectExactBlocks(bytes, attachment, kBlock, 6);
    EXPECT_EQ(requestsFor("offset=262144&attachId=" + attachment), 2u);
  }
}

TEST_F(UploadIntegration, NoDeflateFromTheServerSendsPlainBlocks) {
  const std::string bytes = uploadtest::patternBytes(600000);
  auto item = makeItem(scratch.file("p.bin", bytes), "no_deflate", kBlock, 6);
  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
  EXPECT_TRUE(server.storedFile("att1.data") == bytes);
  EXPECT_EQ(server.storedFile("att1.log").find("deflate=1"), std::string::npos);
}

TEST_F(UploadIntegration, ServerThatHoldsTheFileAnswersCrcOk) {
  const std::string bytes = uploadtest::patternBytes(300000);
  const std::u16string path = scratch.file("k.bin", bytes);
  auto first = makeItem(path, "plain", kBlock, 0);
  first->start();
  finish(first);
  ASSERT_EQ(first->getState(), 5);

  auto again = makeItem(path, "plain", kBlock, 0);
  again->setResume(first->crc2Text(), first->getAttachmentId());
  again->start();
  finish(again);
  EXPECT_EQ(again->getState(), 4);
  EXPECT_EQ(again->getPercent(), 100);
}

TEST_F(UploadIntegration, ActualSizeBehindMakesTheClientResend) {
  const std::string bytes = uploadtest::patternBytes(700000);
  auto item = makeItem(scratch.file("b.bin", bytes), "actual_size_behind", kBlock, 0);
  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
  EXPECT_TRUE(server.storedFile("att1.data") == bytes);
  EXPECT_NE(server.storedFile("att1.log").find("block offset=131072 "), std::string::npos);
}

TEST_F(UploadIntegration, StopMidUploadEndsWithUserBeak) {
  const std::string bytes = uploadtest::patternBytes(1000000);
  auto item = makeItem(scratch.file("s.bin", bytes), "hang_at_second_block", kBlock, 0);
  item->start();
  awaitServerNote("att1.log", "hang offset=262144");
  item->stop();
  EXPECT_EQ(item->getState(), 7);
  finish(item);
  EXPECT_EQ(item->getState(), 6);
  EXPECT_EQ(item->getPercent(), 6);
  EXPECT_EQ(item->getLastErrorNum(), 2);
  EXPECT_EQ(item->getLastErrorStr(), "User beak");
}

TEST_F(UploadIntegration, StartAfterStopGoesOnFromWhatTheServerHolds) {
  const std::string bytes = uploadtest::patternBytes(1000000);
  auto item = makeItem(scratch.file("r.bin", bytes), "hang_at_second_block", kBlock, 0);
  item->start();
  // Stopped while the server holds the second block unanswered.
  awaitServerNote("att1.log", "hang offset=262144");
  item->stop();
  finish(item);
  ASSERT_EQ(item->getState(), 6);
  ASSERT_EQ(server.storedFile("att1.data").size(), kBlock);

  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
  EXPECT_TRUE(server.storedFile("att1.data") == bytes);
  // The query found the first block held, so only the rest was sent again.
  EXPECT_EQ(requestsFor("/query"), 2u);
  EXPECT_EQ(requestsFor("offset=0&"), 1u);
  EXPECT_EQ(requestsFor("offset=262144&"), 2u);
  EXPECT_EQ(item->getAttachmentId(), "att1");
}

// From two megabytes on, the first block is read beside the checksum pass;
// it goes first when the server starts from nothing, and is dropped when a
// rerun resumes from what the server holds.
TEST_F(UploadIntegration, BlocksOfMegabytesArriveWholeAndResume) {
  constexpr std::uint64_t kLarge = (2 << 20) + 17;
  const std::string bytes = uploadtest::patternBytes((5 << 20) + 3);
  auto item = makeItem(scratch.file("m.bin", bytes), "hang_at_second_block", kLarge, 0);
  item->start();
  awaitServerNote("att1.log", "hang offset=" + std::to_string(kLarge));
  item->stop();
  finish(item);
  ASSERT_EQ(item->getState(), 6);
  ASSERT_TRUE(server.storedFile("att1.data") == bytes.substr(0, kLarge));

  item->start();
  finish(item);
  ASSERT_EQ(item->getState(), 5) << item->getLastErrorStr();
  EXPECT_TRUE(server.storedFile("att1.data") == bytes);
  EXPECT_EQ(requestsFor("offset=0&"), 1u);

  auto fresh = makeItem(scratch.file("n.bin", bytes), "plain", kLarge, 0);
  fresh->start();
  finish(fresh);
  ASSERT_EQ(fresh->getState(), 5) << fresh->getLastErrorStr();
  EXPECT_TRUE(server.storedFile(fresh->getAttachmentId() + ".data") == bytes);
}

TEST_F(UploadIntegration, DroppedConnectionEndsTheUploadWithANetError) {
  const std::string bytes = uploadtest::patternBytes(1000000);
  auto item = makeItem(scratch.file("d.bin", bytes), "drop_at_second_block", kBlock, 0);
  item->start();
  finish(item);
  EXPECT_EQ(item->getState(), 6);
  EXPECT_EQ(item->getPercent(), 6);
  EXPECT_EQ(item->getLastErrorNum(), 5);
  EXPECT_EQ(item->getLastErrorStr(), "upload net error");
  // The block went once, and nothing after it.
  EXPECT_EQ(requestsFor("offset=262144&"), 1u);
  EXPECT_EQ(requestsFor("offset=524288&"), 0u);
  EXPECT_TRUE(server.storedFile("att1.data") == bytes.substr(0, kBlock));
}

// A file that shrinks while its blocks go out: the first block that finds
// it short ends the upload with the file error of sending a block, saying
// what happened, and the server keeps only whole blocks of the file.
TEST_F(UploadIntegration, FileThatShrinksDuringTheUploadSaysSo) {
  const std::string bytes = uploadtest::patternBytes(1000000);
  auto item = makeItem(scratch.file("shrinks.bin", bytes), "plain", kBlock, 0);
  // The page hears that the first block is on its way before its answer
  // comes: the file shrinks then, with the second block already read.
  TUploadItem::Settings settings;
  settings.queryUrl = server.url("/mail/plain/query");
  settings.uploadUrl = server.url("/mail/plain/block");
  settings.blockSize = kBlock;
  settings.notify = FB::testing::PageObject::function(host, [&](const FB::VariantList& args) {
    if (args.at(0).convert_cast<int>() == 3 && args.at(1).convert_cast<int>() == 0)
      std::filesystem::resize_file(scratch.folder() / "shrinks.bin", 300000);
    return FB::variant();
  });
  item->setup(settings);
  item->start();
  finish(item);
  EXPECT_EQ(item->getState(), 6);
  EXPECT_EQ(item->getPercent(), 5);
  EXPECT_EQ(item->getLastErrorNum(), 3);
  EXPECT_EQ(item->getLastErrorStr(),
            "read file content to upload fail:the file changed while it was being sent: it holds fewer than the "
            "1000000 bytes measured before");
  EXPECT_TRUE(server.storedFile("att1.data") == bytes.substr(0, 2 * kBlock));
}

TEST_F(UploadIntegration, RefusalsEndTheUpload) {
  const struct {
    const char* scenario;
    int percent, error;
    const char* text;
  } cases[] = {
      {"refuse_size_at_query", 4, 8, "-ERR overflow\n"},
      {"refuse_count_at_query", 4, 7, "-ERR file_count_overflow\n"},
      {"refuse_size_at_block", 6, 8, "FA_UPLOAD_SIZE_EXCEEDED\n"},
      {"drop_at_query", 4, 5, "query net error"},
      {"crc_ok_false_at_last_block", 6, 5, "upload respond crcOK return false"},
  };
  const std::u16string path = scratch.file("f.bin", uploadtest::patternBytes(1000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto item = makeItem(path, c.scenario, kBlock, 0);
    item->start();
    finish(item);
    EXPECT_EQ(item->getState(), 6);
    EXPECT_EQ(item->getPercent(), c.percent);
    EXPECT_EQ(item->getLastErrorNum(), c.error);
    EXPECT_EQ(item->getLastErrorStr(), c.text);
  }
}

// Answers are a few short lines; one of a mebibyte is not kept whole but
// fails its request as the network would, even when it says all it should.
TEST_F(UploadIntegration, AnAnswerOfAMebibyteFailsWithTheNetError) {
  const struct {
    const char* scenario;
    int percent;
    const char* text;
    std::size_t blocksSent;
  } cases[] = {
      {"oversized_query_answer", 4, "query net error", 0},
      {"oversized_block_answer", 6, "upload net error", 1},
  };
  const std::u16string path = scratch.file("f.bin", uploadtest::patternBytes(600000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    host->runUntilIdle();
    const std::size_t blocksBefore = requestsFor("/block");
    auto item = makeItem(path, c.scenario, kBlock, 0);
    item->start();
    finish(item);
    EXPECT_EQ(item->getState(), 6);
    EXPECT_EQ(item->getPercent(), c.percent);
    EXPECT_EQ(item->getLastErrorNum(), 5);
    EXPECT_EQ(item->getLastErrorStr(), c.text);
    EXPECT_EQ(requestsFor("/block") - blocksBefore, c.blocksSent);
  }
}

}  // namespace
