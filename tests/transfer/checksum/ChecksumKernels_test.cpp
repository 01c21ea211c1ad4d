/*
 * Checks each CRC-32 and SHA-1 kernel against a plain reference: a bytewise table CRC for the CRC
 * forms and the portable block function for SHA-NI. Inputs come from fixed seeds, so every run
 * sees the same bytes and a failure reproduces. Forms the processor lacks are skipped after asking
 * cpuHasPclmul, cpuHasVpclmul or cpuHasShaNi. crc32Portable and crc32Update are checked on every
 * processor. The portable-force flag is the only shared state, and the last test leaves it false.
 */
#include "transfer/checksum/ChecksumKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "tests/support/GuardedBuffer.h"

namespace {

using namespace checksum_kernels;

// Each byte is the low 8 bits of one mt19937 draw, so the same seed always gives the same buffer.
std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The plain definition: one table step per byte.
std::uint32_t crc32Bytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  // The register goes in and comes out with no inversion at either end, so a kernel must return
  // exactly this value for any starting register, not only all ones.
  for (std::size_t i = 0; i < size; ++i) reg = kCrc32Table[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

// Entry 0 must be zero because a zero index adds nothing. The other two pin the table to the
// standard reflected CRC-32 table.
TEST(Crc32Table, KnownEntries) {
  EXPECT_EQ(kCrc32Table[0], 0u);
  EXPECT_EQ(kCrc32Table[1], 0x77073096u);
  EXPECT_EQ(kCrc32Table[255], 0x2D02EF8Du);
}

// Every length up to a few rounds of the widest form, at every alignment,
// from several registers.
TEST(Crc32Kernels, AllFormsAgreeOnEveryLengthAndAlignment) {
  const bool pclmul = cpuHasPclmul();
  const bool vpclmul = cpuHasVpclmul();
  const auto bytes = randomBytes(1100, 1);
  // All ones is the usual start. Zero and an arbitrary value make a kernel that assumes a fixed
  // start fail.
  for (std::uint32_t reg : {0xFFFFFFFFu, 0u, 0x12345678u}) {
    // Offsets 0 to 15 move the start across a 16-byte alignment, so any assumption of aligned
    // loads shows up.
    for (std::size_t offset = 0; offset < 16; ++offset) {
      // Sizes run from 0 up to 1100 minus the offset, covering the empty case, every tail length
      // and many 64-byte folds.
      for (std::size_t size = 0; offset + size <= bytes.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "reg " << reg << " offset " << offset << " size " << size);
        const std::uint32_t expected = crc32Bytewise(reg, bytes.data() + offset, size);
        ASSERT_EQ(crc32Portable(reg, bytes.data() + offset, size), expected);
        if (pclmul) {
          ASSERT_EQ(crc32Pclmul(reg, bytes.data() + offset, size), expected);
        }
        if (vpclmul) {
          ASSERT_EQ(crc32Vpclmul(reg, bytes.data() + offset, size), expected);
        }
        ASSERT_EQ(crc32Update(reg, bytes.data() + offset, size), expected);
      }
    }
  }
}

// The folding loop loads 64 and 16 bytes at a time and the word loop 8:
// every length, ending exactly at an inaccessible page, must be read no
// further than its end.
TEST(Crc32Kernels, StayInsideTheirBuffer) {
  const bool pclmul = cpuHasPclmul();
  const auto bytes = randomBytes(300, 5);
  GuardedBuffer buffer(bytes.size());
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    SCOPED_TRACE(size);
    const std::string_view tail(reinterpret_cast<const char*>(bytes.data()), size);
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.place(tail));
    // The expected value comes from the unguarded copy, so the two results differ only if the
    // kernel reads outside the guarded bytes.
    const std::uint32_t expected = crc32Bytewise(0xFFFFFFFFu, bytes.data(), size);
    ASSERT_EQ(crc32Portable(0xFFFFFFFFu, data, size), expected);
    if (pclmul) {
      ASSERT_EQ(crc32Pclmul(0xFFFFFFFFu, data, size), expected);
    }
  }
}

TEST(Crc32Kernels, LargeBufferAgrees) {
  const auto bytes = randomBytes((1 << 20) + 13, 2);
  const std::uint32_t expected = crc32Bytewise(0xFFFFFFFFu, bytes.data(), bytes.size());
  EXPECT_EQ(crc32Portable(0xFFFFFFFFu, bytes.data(), bytes.size()), expected);
  // The portable check above runs before any skip, so it is tested on every processor.
  if (!cpuHasPclmul()) GTEST_SKIP() << "no carry-less multiplication on this processor";
  EXPECT_EQ(crc32Pclmul(0xFFFFFFFFu, bytes.data(), bytes.size()), expected);
  if (!cpuHasVpclmul()) GTEST_SKIP() << "no 512-bit carry-less multiplication on this processor";
  EXPECT_EQ(crc32Vpclmul(0xFFFFFFFFu, bytes.data(), bytes.size()), expected);
}

TEST(Sha1Kernels, ShaNiMatchesPortable) {
  if (!cpuHasShaNi()) GTEST_SKIP() << "no SHA extensions on this processor";
  // 40 blocks of 64 bytes. The loop starts at 0 blocks, where both forms must leave the state as
  // it was.
  const auto bytes = randomBytes(64 * 40, 3);
  std::mt19937 random(4);
  for (std::size_t blocks = 0; blocks <= 40; ++blocks) {
    SCOPED_TRACE(blocks);
    Sha1State start;
    // A random start instead of the standard initial words makes the kernel prove it continues
    // from the state it is given.
    for (auto& word : start) word = static_cast<std::uint32_t>(random());
    Sha1State portable = start, native = start;
    sha1Portable(portable, bytes.data(), blocks);
    sha1ShaNi(native, bytes.data(), blocks);
    ASSERT_EQ(native, portable);
  }
}

// The flag ends false, so later tests in the same process use the native kernels.
TEST(ChecksumKernels, ForcePortableIsObserved) {
  forcePortable(true);
  EXPECT_TRUE(portableForced());
  forcePortable(false);
  EXPECT_FALSE(portableForced());
}

}  // namespace
