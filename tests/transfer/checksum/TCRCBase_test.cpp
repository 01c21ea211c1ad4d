/*
 * Tests the checksums made by createChecksum: type 0 is the raw CRC register, 1 is MD5, 2 is
 * SHA-1, and any other number gives the combined value. Expected texts come from one python3 run
 * over temporary files, and also from fixed known values. finishedResult feeds the bytes in
 * repeating piece-size patterns, then calls finish and result. Every ChecksumFamily test runs
 * twice, with native kernels and with portable ones forced, and TearDown sets native again. The
 * quirk tests fix what happens with result before finish, a second finish, bytes after finish,
 * reset and a null pointer.
 */
#include "transfer/checksum/TCRCBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/Command.h"
#include "transfer/checksum/ChecksumKernels.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TMD5Checksum.h"
#include "transfer/checksum/TQvxChecksum.h"
#include "transfer/checksum/TSHA1Checksum.h"

namespace {

// The four result texts of one input, in type-number order (0 to 3).
using Results = std::array<std::string, 4>;

// Python's zlib and hashlib give the expected texts, one interpreter run for
// all inputs: the raw register is the complement of zlib's crc32, and the
// combined value is the Base64 of the MD5 digest followed by the SHA-1 digest.
std::vector<Results> oracle(const std::vector<std::string>& inputs) {
  // mkdtemp fills in the XXXXXX in place. A failure throws, so no command runs without the folder.
  char dir[] = "/tmp/qvcrcXXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  // For each file the script prints one line of four fields in type order. The CRC field is zlib's
  // crc32 XOR 0xFFFFFFFF, which is the raw register: for "abc", 0x352441C2 (891568578) becomes
  // 3403398717.
  std::string command =
      "python3 -c 'import sys,zlib,hashlib,base64\n"
      "for p in sys.argv[1:]:\n"
      " d=open(p,\"rb\").read(); m=hashlib.md5(d).digest(); s=hashlib.sha1(d).digest()\n"
      " print(zlib.crc32(d)^0xFFFFFFFF, m.hex(), s.hex(), base64.b64encode(m+s).decode())'";
  std::vector<std::string> paths;
  for (const std::string& bytes : inputs) {
    // Files are named 0, 1, 2 and so on in input order, so the lines printed come back in the same
    // order as the inputs.
    paths.push_back(std::string(dir) + "/" + std::to_string(paths.size()));
    std::ofstream(paths.back(), std::ios::binary) << bytes;
    command += " " + paths.back();
  }
  const std::string out = qvtest::runCommand(command);
  for (const std::string& path : paths) std::remove(path.c_str());
  rmdir(dir);
  std::istringstream lines(out);
  std::vector<Results> results(inputs.size());
  // The fields are decimal, hex and Base64 and hold no spaces, so whitespace splitting works. If
  // python prints nothing, the strings stay empty and every comparison fails.
  for (Results& r : results) lines >> r[0] >> r[1] >> r[2] >> r[3];
  return results;
}

// kAbc and kDigits are indexed by type number, like Results.
const Results kAbc = {"3403398717", "900150983cd24fb0d6963f7d28e17f72",
                      "a9993e364706816aba3e25717850c26c9cd0d89d",
                      "kAFQmDzST7DWlj99KOF/cqmZPjZHBoFquj4lcXhQwmyc0Nid"};
const Results kDigits = {"873187033", "25f9e794323b453885f5181f1b624d0b",
                         "f7c3bc1d808e04732adf679965ccc34ca7ae3441",
                         "JfnnlDI7RTiF9RgfG2JNC/fDvB2AjgRzKt9nmWXMw0ynrjRB"};

std::string pattern(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

struct Input {
  std::string name;
  std::string bytes;
};

std::vector<Input> inputs() {
  std::vector<Input> list = {{"empty", ""},
                             {"abc", "abc"},
                             {"digits", "123456789"},
                             {"million a", std::string(1000000, 'a')},
                             {"3 MiB + 7 random", pattern((3 << 20) + 7, 99)}};
  // These lengths sit around the 64-byte block. 55 still fits the 0x80 byte and the 8-byte length
  // in one block, while 56 needs a second block. 63, 64, 65, 127 and 128 cross block ends. Each
  // length also serves as its own seed.
  for (std::size_t length : {1, 55, 56, 63, 64, 65, 127, 128, 1000}) {
    list.push_back({"length " + std::to_string(length), pattern(length, length)});
  }
  return list;
}

std::string finishedResult(int type, const std::string& bytes,
                           const std::vector<std::size_t>& pieces) {
  auto checksum = createChecksum(type);
  std::size_t offset = 0;
  // Piece sizes repeat through i % pieces.size(), and the last piece is cut to what remains. For
  // example, 10 bytes fed with {3} go in as 3, 3, 3, 1. Empty input never calls update.
  for (std::size_t i = 0; offset < bytes.size(); ++i) {
    const std::size_t count = std::min(pieces[i % pieces.size()], bytes.size() - offset);
    EXPECT_EQ(checksum->update(bytes.data() + offset, count), count);
    offset += count;
  }
  EXPECT_EQ(checksum->finish(), 0);
  return checksum->result();
}

// Every test runs twice: with the processor's instructions where it has them
// and with the portable kernels forced.
class ChecksumFamily : public testing::TestWithParam<bool> {
 protected:
  // A parameter of true forces the portable kernels for this run.
  void SetUp() override { checksum_kernels::forcePortable(GetParam()); }
  void TearDown() override { checksum_kernels::forcePortable(false); }
};

// The name lambda adds Native or Portable to each test's name.
INSTANTIATE_TEST_SUITE_P(Kernels, ChecksumFamily, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portable" : "Native"; });

TEST_P(ChecksumFamily, MatchesPythonWholeAndInPieces) {
  // SIZE_MAX means the whole input in one update, since min cuts it to the size. {63, 1, 64} ends
  // a partial block with one byte and then feeds a whole block.
  const std::vector<std::vector<std::size_t>> feeds = {
      {SIZE_MAX}, {1}, {3}, {63, 1, 64}, {65536}, {5, 200, 17, 4096, 1}};
  const std::vector<Input> list = inputs();
  std::vector<std::string> bytes;
  for (const Input& input : list) bytes.push_back(input.bytes);
  // One interpreter run covers every input, which costs less than one run per input.
  const std::vector<Results> expectedAll = oracle(bytes);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Input& input = list[i];
    const Results& expected = expectedAll[i];
    SCOPED_TRACE(input.name);
    for (int type = 0; type < 4; ++type) {
      SCOPED_TRACE(type);
      for (const auto& pieces : feeds) {
        // The 1-byte and 3-byte feeds are skipped for the inputs over 100000 bytes, the million
        // a's and the 3 MiB input, to save time. Whole, 65536 and mixed feeds still cover those
        // inputs.
        if (pieces.size() == 1 && pieces[0] < 64 && input.bytes.size() > 100000) continue;
        EXPECT_EQ(finishedResult(type, input.bytes, pieces), expected[type]);
      }
    }
  }
}

TEST_P(ChecksumFamily, KnownValues) {
  struct Row {
    int type;
    std::string input;
    std::string result;
  };
  const Row rows[] = {
      {0, "", "4294967295"},
      {1, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {2, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {3, "", "1B2M2Y8AsgTpgAmY7PhCfto5o+5ea0sNMlW/75VgGJCv2AcJ"},
      {0, "abc", "3403398717"},
      {1, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {2, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {3, "abc", "kAFQmDzST7DWlj99KOF/cqmZPjZHBoFquj4lcXhQwmyc0Nid"},
      {0, "123456789", "873187033"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input + " type " + std::to_string(row.type));
    EXPECT_EQ(finishedResult(row.type, row.input, {SIZE_MAX}), row.result);
  }
}

std::shared_ptr<TCRCBase> finishedOnAbc(int type) {
  auto checksum = createChecksum(type);
  checksum->update("abc", 3);
  checksum->finish();
  return checksum;
}

// Only 0, 1 and 2 pick their own classes. Every other number, including negatives and the int32
// extremes, gives TQvxChecksum with the combined value for "abc".
TEST(CreateChecksum, TypeNumberSelectsClass) {
  EXPECT_NE(dynamic_cast<TCRC32*>(createChecksum(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<TMD5Checksum*>(createChecksum(1).get()), nullptr);
  EXPECT_NE(dynamic_cast<TSHA1Checksum*>(createChecksum(2).get()), nullptr);
  for (int type : {3, -1, 100, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(type);
    auto checksum = finishedOnAbc(type);
    EXPECT_NE(dynamic_cast<TQvxChecksum*>(checksum.get()), nullptr);
    EXPECT_EQ(checksum->result(), "kAFQmDzST7DWlj99KOF/cqmZPjZHBoFquj4lcXhQwmyc0Nid");
  }
}

TEST(ChecksumQuirks, ResultBeforeFinishShowsCurrentState) {
  // Before finish, the register is all ones and the digests are zero. The combined text is 48
  // Base64 characters for 16 + 20 = 36 zero bytes.
  const Results zeros = {"4294967295", std::string(32, '0'), std::string(40, '0'),
                         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"};
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(type);
    auto checksum = createChecksum(type);
    EXPECT_EQ(checksum->result(), zeros[type]);
    checksum->update("abc", 3);
    // Only the register moves without a finish.
    EXPECT_EQ(checksum->result(), type == 0 ? "3403398717" : zeros[type]);
  }
}

TEST(ChecksumQuirks, FinishTwiceAndBytesAfterFinishChangeNothing) {
  // Type 0 is left out because its register keeps moving with each update, even after finish.
  for (int type = 1; type < 4; ++type) {
    SCOPED_TRACE(type);
    auto checksum = finishedOnAbc(type);
    checksum->finish();
    EXPECT_EQ(checksum->result(), kAbc[type]);
    checksum->update("more bytes", 10);
    checksum->finish();
    EXPECT_EQ(checksum->result(), kAbc[type]);
  }
}

TEST(ChecksumQuirks, ResetKeepsMd5DigestAndZeroesSha1) {
  // After reset, the CRC is all ones again and SHA-1 shows zeros, but MD5 still shows the digest
  // of "abc". The combined text shows the same split: the MD5 part followed by zeros.
  const Results expected = {"4294967295", kAbc[1], std::string(40, '0'),
                            // the MD5 digest of abc, then twenty zero bytes
                            "kAFQmDzST7DWlj99KOF/cgAAAAAAAAAAAAAAAAAAAAAAAAAA"};
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(type);
    auto checksum = finishedOnAbc(type);
    checksum->reset();
    EXPECT_EQ(checksum->result(), expected[type]);
  }
}

// Even where result still shows the old digest, hashing after reset must give the same value as a
// fresh checksum would.
TEST(ChecksumQuirks, ResetStartsOver) {
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(type);
    auto checksum = finishedOnAbc(type);
    checksum->reset();
    checksum->update("123456789", 9);
    checksum->finish();
    EXPECT_EQ(checksum->result(), kDigits[type]);
  }
}

// A null pointer with a count of 0 must return 0 for every type.
TEST(ChecksumQuirks, NullPointerWithNoBytes) {
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(createChecksum(type)->update(nullptr, 0), 0u);
  }
}

}  // namespace
