/*
 * Checks the deflate-if-smaller step applied to upload blocks: random or tiny data is left as it
 * is and reported false, repetitive data shrinks to zlib format at the levels zlib accepts, other
 * levels leave the block alone, and the result inflates back through Python's zlib.
 */
#include "transfer/upload/DeflateBuffer.h"

#include <gtest/gtest.h>

#include "tests/support/Oracle.h"
#include "tests/transfer/upload/UploadTestSupport.h"

namespace {

using uploadtest::randomBytes;

// The block becomes its compressed form when that is smaller, as an upload
// then sends it.
bool deflateInPlace(int level, std::string& block) {
  auto out = uploadtest::deflatedForm(level, block);
  if (!out) return false;
  // Swapping only when deflatedForm gives a result leaves the block untouched otherwise, so tests
  // can compare it with the original.
  block.swap(*out);
  return true;
}

// Repeats one 55-byte line, and resize then cuts the last copy so the result is exactly n bytes.
std::string repetitive(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "the quick brown fox jumps over the lazy dog 0123456789\n";
  s.resize(n);
  return s;
}

TEST(DeflateBuffer, RandomDataStaysUnchanged) {
  const std::string original = randomBytes(100000);
  std::string block = original;
  EXPECT_FALSE(deflateInPlace(6, block));
  EXPECT_EQ(block, original);
}

TEST(DeflateBuffer, TinyBlockThatCannotShrinkStaysUnchanged) {
  std::string block = "a";
  EXPECT_FALSE(deflateInPlace(9, block));
  EXPECT_EQ(block, "a");
}

TEST(DeflateBuffer, LevelsZlibAccepts) {
  const std::string original = repetitive(300000);
  for (const int level : {-1, 1, 9}) {
    SCOPED_TRACE(level);
    std::string block = original;
    ASSERT_TRUE(deflateInPlace(level, block));
    // At 300000 bytes the output must be below 30000.
    EXPECT_LT(block.size(), original.size() / 10);
    // zlib format: a header whose first byte names deflate with a 32K window.
    EXPECT_EQ(static_cast<unsigned char>(block[0]), 0x78);
  }
  // zlib takes -1 (its default) and 0 to 9, so 10 and -2 must both fail.
  for (const int level : {10, -2}) {
    SCOPED_TRACE(level);
    std::string block = original;
    EXPECT_FALSE(deflateInPlace(level, block));
    EXPECT_EQ(block, original);
  }
}

TEST(DeflateBuffer, RoundTripsThroughPythonZlib) {
  const std::string original = repetitive(1 << 20);
  std::string block = original;
  ASSERT_TRUE(deflateInPlace(6, block));
  const auto inflated = qvtest::python("import zlib\nout=zlib.decompress(data)", block);
  ASSERT_TRUE(inflated);
  EXPECT_EQ(*inflated, original);
}

}  // namespace
