#include "platform/fb/PostBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/base/LargeBuffer.h"
#include "platform/fb/PostBufferPool.h"

namespace {

using FB::PostBuffer;
using FB::PostBufferPool;

std::shared_ptr<PostBuffer> filled(PostBufferPool& pool, std::string_view body) {
  auto buffer = pool.take(body.size());
  std::copy(body.begin(), body.end(), buffer->fill());
  buffer->setSize(body.size());
  return buffer;
}

TEST(PostBody, TextBodyIsKeptWithNoRoomInFront) {
  PostBuffer text("a=1&b=2");
  EXPECT_EQ(text.body(), "a=1&b=2");
  EXPECT_EQ(text.fill(), nullptr);
  EXPECT_FALSE(text.withPrefix("Header: x\n\n"));
  EXPECT_THROW(text.setSize(1), std::length_error);
}

TEST(PostBody, HeaderLinesGoInFrontOfAFilledBodyWithoutMovingIt) {
  PostBufferPool pool;
  const auto buffer = filled(pool, "block bytes");
  const std::uint8_t* body = buffer->fill();
  const auto whole = buffer->withPrefix("Content-Length: 11\n\n");
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, "Content-Length: 11\n\nblock bytes");
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(whole->data() + whole->size() - 11), body);
  // A later prefix replaces the earlier one; one too long for the room fails.
  EXPECT_EQ(*buffer->withPrefix("X: y\n\n"), "X: y\n\nblock bytes");
  EXPECT_FALSE(buffer->withPrefix(std::string(PostBuffer::kHeaderRoom + 1, 'h')));
  EXPECT_THROW(buffer->setSize(buffer->capacity() + 1), std::length_error);
}

TEST(PostBufferPool, GivesTheSameBufferBackOnceNobodyHoldsIt) {
  PostBufferPool pool;
  const PostBuffer* first = pool.take(1000).get();
  EXPECT_EQ(pool.take(1000).get(), first);
  EXPECT_EQ(pool.take(10).get(), first);  // large enough for less
}

TEST(PostBufferPool, BuffersInUseAreNeverGivenOut) {
  PostBufferPool pool;
  const auto inFlight = pool.take(1000);
  const auto readAhead = pool.take(1000);
  const auto compressed = pool.take(1000);
  EXPECT_NE(inFlight, readAhead);
  EXPECT_NE(readAhead, compressed);
  EXPECT_NE(inFlight, compressed);
  // All three held: a fourth is new, and takes the place of one in use,
  // which lives on with its holder.
  const auto fourth = pool.take(1000);
  EXPECT_NE(fourth, inFlight);
  EXPECT_NE(fourth, readAhead);
  EXPECT_NE(fourth, compressed);
  EXPECT_EQ(inFlight.use_count() + readAhead.use_count() + compressed.use_count(), 5);
}

TEST(PostBufferPool, ATooSmallFreeBufferMakesWayForALargerOne) {
  PostBufferPool pool;
  const auto a = pool.take(10), c = pool.take(10);
  auto b = pool.take(10);
  const std::weak_ptr<PostBuffer> small = b;
  b.reset();  // free, but too small for what comes next
  auto larger = pool.take(5000);
  EXPECT_GE(larger->capacity(), 5000u);
  EXPECT_TRUE(small.expired());  // replaced, not kept beside the new one
  const PostBuffer* kept = larger.get();
  larger.reset();
  EXPECT_EQ(pool.take(5000).get(), kept);
}

TEST(LargeBuffer, SmallAndLargeSizesAreWritableWhole) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    base::LargeBuffer buffer = base::LargeBuffer::allocate(size);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), size);
    std::fill_n(buffer.data(), size, 0xA5);
    base::LargeBuffer moved = std::move(buffer);
    EXPECT_EQ(buffer.data(), nullptr);
    if (size != 0) {
      EXPECT_EQ(moved.data()[size - 1], 0xA5);
    }
  }
}

// The small sizes come from the heap, which hands back freed memory with
// whatever it held: dirty it first, so that zeros are not luck.
TEST(LargeBuffer, ZeroedBuffersHoldOnlyZeros) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    {
      base::LargeBuffer dirty = base::LargeBuffer::allocate(size);
      std::fill_n(dirty.data(), size, 0xA5);
    }
    const base::LargeBuffer buffer = base::LargeBuffer::allocateZeroed(size);
    EXPECT_EQ(std::count(buffer.data(), buffer.data() + size, 0), static_cast<std::ptrdiff_t>(size));
  }
}

}  // namespace
