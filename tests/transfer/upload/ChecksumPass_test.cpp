#include "transfer/upload/ChecksumPass.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include <vector>

#include "tests/transfer/upload/UploadTestSupport.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TQvxChecksum.h"
#include "transfer/upload/PassProgress.h"

namespace {

using upload::PassOutcome;

PassOutcome run(const std::u16string& path, std::uint64_t blockSize, bool netfolder, std::vector<int>* trace = nullptr,
                bool stopped = false) {
  const std::atomic<bool> stop{stopped};
  return upload::runChecksumPass({path, blockSize, netfolder}, stop, [&](int p) {
    if (trace) trace->push_back(p);
  });
}

TEST(ChecksumPass, StandardCrcAsSignedDecimal) {
  uploadtest::Scratch scratch;
  const struct {
    std::string bytes;
    std::string crc;
  } cases[] = {{"", "0"}, {"abc", "891568578"}, {"123456789", "-873187034"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const PassOutcome o = run(scratch.file("f", c.bytes), 0, false);
    EXPECT_EQ(o.end, PassOutcome::End::Done);
    EXPECT_EQ(o.crc, c.crc);
    EXPECT_EQ(o.crc2, "");
    EXPECT_EQ(o.size, c.bytes.size());
    EXPECT_EQ(o.blockSize, 204800u);
  }
}

TEST(ChecksumPass, Crc2OfEmptyFile) {
  uploadtest::Scratch scratch;
  const PassOutcome o = run(scratch.file("empty", ""), 0, true);
  EXPECT_EQ(o.crc2, "1B2M2Y8AsgTpgAmY7PhCfto5o+5ea0sNMlW/75VgGJCv2AcJ");
}

TEST(ChecksumPass, ProgressForEachNewPercent) {
  uploadtest::Scratch scratch;
  std::vector<int> trace;
  const PassOutcome o = run(scratch.file("f300", std::string(300, 'x')), 100, true, &trace);
  EXPECT_EQ(o.end, PassOutcome::End::Done);
  EXPECT_EQ(trace, (std::vector<int>{1, 33, 66, 100}));
  EXPECT_EQ(o.blockSize, 100u);
}

TEST(ChecksumPass, SameResultWhateverTheBlockSize) {
  uploadtest::Scratch scratch;
  const std::u16string path = scratch.file("p", uploadtest::patternBytes(1000003));
  const PassOutcome whole = run(path, 0, true);
  for (const std::uint64_t block : {3u, 4096u, 65536u, 999999u}) {
    SCOPED_TRACE(block);
    const PassOutcome o = run(path, block, true);
    EXPECT_EQ(o.crc, whole.crc);
    EXPECT_EQ(o.crc2, whole.crc2);
  }
}

// A file of several MiB is read piece by piece, by one reader feeding the
// digest threads or by several lanes for the CRC alone; the pieces must join
// up in file order whatever the block size cuts them into.
TEST(ChecksumPass, LargeFileGivesTheChecksumsOfItsBytesInOrder) {
  uploadtest::Scratch scratch;
  const std::string bytes = uploadtest::patternBytes((9 << 20) + 5);
  const std::u16string path = scratch.file("large", bytes);
  StandardCrc32 crc;
  crc.update(bytes.data(), bytes.size());
  TQvxChecksum crc2;
  crc2.update(bytes.data(), bytes.size());
  crc2.finish();
  for (const bool netfolder : {true, false}) {
    for (const std::uint64_t block : {0u, 3000017u, 4u << 20, 64u << 20}) {
      SCOPED_TRACE(testing::Message() << "netfolder " << netfolder << ", block " << block);
      std::vector<int> trace;
      const PassOutcome o = run(path, block, netfolder, &trace);
      EXPECT_EQ(o.end, PassOutcome::End::Done);
      EXPECT_EQ(o.crc, crc.signedText());
      EXPECT_EQ(o.crc2, netfolder ? crc2.result() : "");
      EXPECT_EQ(trace.back(), 100);
      EXPECT_TRUE(std::is_sorted(trace.begin(), trace.end()));
    }
  }
}

// Progress at block ends whatever the pieces the pass reads: every percent
// a block end reaches, each once, however many blocks there are.
TEST(PassProgress, ReportsThePercentOfEachBlockEndOnce) {
  std::vector<int> everyPercent;
  for (int p = 1; p <= 100; ++p) everyPercent.push_back(p);
  const struct {
    std::uint64_t size, block;
    std::vector<std::uint64_t> finished;  // what the digests are done with, in turn
    std::vector<int> reported;
  } cases[] = {
      {300, 100, {300}, {33, 66, 100}},
      {300, 100, {99, 100, 250, 300}, {33, 66, 100}},
      {1000, 1, {5, 5, 1000}, everyPercent},
      // The first block ends below one percent: that 0 is not reported.
      {100000, 500, {500, 1000, 100000}, everyPercent},
      {10, 64 << 20, {10}, {100}},
      {0, 100, {0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, blocks of " << c.block);
    upload::PassProgress progress(c.size, c.block);
    std::vector<int> reported;
    for (const std::uint64_t f : c.finished) progress.advanceTo(f, [&](int p) { reported.push_back(p); });
    EXPECT_EQ(reported, c.reported);
  }
}

// A file that shrinks under the pass fails it as a file error that says so,
// not with the text of a system error that never happened.
// With and without MD5 and SHA-1 (one reader for the digests, several
// without them): neither reads further ahead than a few pieces, so a file of
// many pieces cut short at its first block end fails the pass.
TEST(ChecksumPass, FileThatShrinksDuringThePassSaysSo) {
  for (const bool netfolder : {true, false}) {
    SCOPED_TRACE(netfolder);
    uploadtest::Scratch scratch;
    const std::u16string path = scratch.file("shrinks", uploadtest::patternBytes(16 << 20));
    const std::atomic<bool> stop{false};
    int calls = 0;
    const PassOutcome o = upload::runChecksumPass({path, 1 << 20, netfolder}, stop, [&](int) {
      // The second report comes at the end of the first block.
      if (++calls == 2) std::filesystem::resize_file(scratch.folder() / "shrinks", 1000);
    });
    EXPECT_EQ(o.end, PassOutcome::End::Failed);
    EXPECT_EQ(o.error, 3);
    EXPECT_EQ(o.text,
              "read data from file to cal crc fail: the file changed while it was being read: it holds fewer than the "
              "16777216 bytes measured before");
  }
}

TEST(ChecksumPass, StopFlagEndsThePass) {
  uploadtest::Scratch scratch;
  const PassOutcome o = run(scratch.file("s", "abc"), 0, true, nullptr, true);
  EXPECT_EQ(o.end, PassOutcome::End::Stopped);
  EXPECT_EQ(o.crc, "");
}

TEST(ChecksumPass, MissingFileMeasuresZeroAndFailsAtTheSeek) {
  uploadtest::Scratch scratch;
  const PassOutcome o = run(scratch.missing("none"), 0, true);
  EXPECT_EQ(o.end, PassOutcome::End::Failed);
  EXPECT_EQ(o.size, 0u);
  EXPECT_EQ(o.error, 3);
  EXPECT_EQ(o.text.rfind("seek file to begin to cal crc fail:(2)", 0), 0u) << o.text;
}

}  // namespace
