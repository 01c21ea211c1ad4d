/*
 * Tests upload::runChecksumPass, which reads a file in blocks and reports its size, the block size
 * used, a CRC-32 as signed decimal text and, with the netfolder flag, a second checksum in crc2.
 * Each test writes a scratch file, runs the pass through run and checks the PassOutcome fields.
 * Expected checksums are either literal values or come from StandardCrc32 and TQvxChecksum fed all
 * the bytes at once, so every block size must give the same result.
 */
#include "transfer/upload/ChecksumPass.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/transfer/upload/UploadTestSupport.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TQvxChecksum.h"

namespace {

using upload::PassOutcome;

// Records each reported percent in trace when one is given; stopped sets the stop flag before the
// pass begins.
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
    // Without the netfolder flag crc2 stays empty.
    EXPECT_EQ(o.crc2, "");
    EXPECT_EQ(o.size, c.bytes.size());
    // A block size of 0 comes back as 204800.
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
  // 300 bytes in blocks of 100 give 100/300, 200/300 and 300/300, which are 33, 66 and 100
  // percent; the trace expects 1 before them.
  const PassOutcome o = run(scratch.file("f300", std::string(300, 'x')), 100, true, &trace);
  EXPECT_EQ(o.end, PassOutcome::End::Done);
  EXPECT_EQ(trace, (std::vector<int>{1, 33, 66, 100}));
  EXPECT_EQ(o.blockSize, 100u);
}

TEST(ChecksumPass, SameResultWhateverTheBlockSize) {
  uploadtest::Scratch scratch;
  const std::u16string path = scratch.file("p", uploadtest::patternBytes(1000003));
  const PassOutcome whole = run(path, 0, true);
  // These sizes include ones that do not divide 1000003 evenly and one that is nearly the whole
  // file.
  for (const std::uint64_t block : {3u, 4096u, 65536u, 999999u}) {
    SCOPED_TRACE(block);
    const PassOutcome o = run(path, block, true);
    EXPECT_EQ(o.crc, whole.crc);
    EXPECT_EQ(o.crc2, whole.crc2);
  }
}

// A file of several MiB is read by several lanes at once (where the machine
// has the processors); the pieces must join up in file order whatever the
// block size cuts them into.
TEST(ChecksumPass, LargeFileGivesTheChecksumsOfItsBytesInOrder) {
  uploadtest::Scratch scratch;
  const std::string bytes = uploadtest::patternBytes((9 << 20) + 5);
  const std::u16string path = scratch.file("large", bytes);
  StandardCrc32 crc;
  crc.update(bytes.data(), bytes.size());
  TQvxChecksum crc2;
  crc2.update(bytes.data(), bytes.size());
  crc2.finish();
  // 0, an odd size, 4 MiB and 64 MiB, larger than the 9 MiB file, each cut it differently.
  for (const std::uint64_t block : {0u, 3000017u, 4u << 20, 64u << 20}) {
    SCOPED_TRACE(block);
    const PassOutcome o = run(path, block, true);
    EXPECT_EQ(o.end, PassOutcome::End::Done);
    EXPECT_EQ(o.crc, crc.signedText());
    EXPECT_EQ(o.crc2, crc2.result());
  }
}

TEST(ChecksumPass, StopFlagEndsThePass) {
  uploadtest::Scratch scratch;
  // The flag is set before the first read, so the pass ends Stopped with no CRC.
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
