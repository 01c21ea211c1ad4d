#include "transfer/upload/DeflateAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/transfer/upload/UploadTestSupport.h"

namespace {

using Block = upload::DeflateAhead::Block;

Block blockOf(const std::string& bytes) {
  Block block = FB::PostBuffer::forFilling(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block->fill());
  block->setSize(bytes.size());
  return block;
}

std::size_t threadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// What a job gives is what compressing the block when due would give: its
// zlib form when smaller, else the block as it is.
TEST(DeflateAhead, GivesTheDeflatedFormOrTheBlockItself) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"shrinks", uploadtest::patternBytes(300000)}, {"does not shrink", uploadtest::randomBytes(300000)}};
  upload::DeflateAhead ahead;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Block raw = blockOf(c.bytes);
    ASSERT_TRUE(ahead.start(raw, FB::PostBuffer::forFilling(c.bytes.size()), 6));
    const auto outcome = ahead.take(raw, 6);
    ASSERT_TRUE(outcome);
    const auto expected = uploadtest::deflatedForm(6, c.bytes);
    EXPECT_EQ(outcome->deflated, expected.has_value());
    EXPECT_TRUE(outcome->body->body() == (expected ? *expected : c.bytes));
    if (!expected) {
      EXPECT_EQ(outcome->body, raw);
    }
  }
}

// A job serves only the buffer and level it was made for; anything else
// finds none, and the job is gone either way.
TEST(DeflateAhead, AJobServesOnlyItsOwnBufferAndLevel) {
  const std::string bytes = uploadtest::patternBytes(200000);
  const Block raw = blockOf(bytes);
  const Block sameBytes = blockOf(bytes);
  upload::DeflateAhead ahead;
  const struct {
    const char* name;
    const Block& asked;
    int level;
  } cases[] = {{"another buffer, same bytes", sameBytes, 6}, {"another level", raw, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ahead.start(raw, FB::PostBuffer::forFilling(bytes.size()), 6));
    EXPECT_FALSE(ahead.take(c.asked, c.level));
    EXPECT_FALSE(ahead.take(raw, 6));
  }
  EXPECT_FALSE(ahead.take(raw, 6));  // none started
}

// After a drop the worker goes, and a later job gets a new one: an upload
// that has ended holds no thread.
TEST(DeflateAhead, DropEndsTheWorkerAndTheNextJobStartsAnother) {
  const std::size_t before = threadCount();
  const std::string bytes = uploadtest::patternBytes(4 << 20);
  upload::DeflateAhead ahead;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const Block raw = blockOf(bytes);
    ASSERT_TRUE(ahead.start(raw, FB::PostBuffer::forFilling(bytes.size()), 9));
    ahead.drop();  // most likely while the worker compresses
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threadCount() != before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(threadCount(), before);
    EXPECT_FALSE(ahead.take(raw, 9));
  }
  const Block raw = blockOf(bytes);
  ASSERT_TRUE(ahead.start(raw, FB::PostBuffer::forFilling(bytes.size()), 1));
  const auto outcome = ahead.take(raw, 1);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->deflated);
}

}  // namespace
