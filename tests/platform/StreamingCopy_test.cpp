/*
 * Checks base::copyStreaming against a destination filled with guard bytes. Sizes straddle the 16-
 * and 64-byte boundaries and go past kStreamingCopyMin, and each is tried at sixteen destination
 * offsets and two source offsets.
 */
#include "platform/base/StreamingCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Every length around the 16-byte alignment and the 64-byte lines, at every
// alignment of the destination: each byte copied, none beside the range.
TEST(StreamingCopy, CopiesEveryByteAndNothingElse) {
  constexpr std::uint8_t kGuard = 0xEE;
  // The 300 spare bytes let the largest size, kStreamingCopyMin + 77, be read from source offset
  // 5.
  std::vector<std::uint8_t> source(base::kStreamingCopyMin + 300);
  // 131 is odd, so i * 131 + 7 takes all 256 byte values before repeating, and a byte copied from
  // the wrong place shows up.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{63},
                                 std::size_t{64}, std::size_t{65}, std::size_t{200}, base::kStreamingCopyMin + 77}) {
    for (std::size_t toOffset = 0; toOffset < 16; ++toOffset) {
      for (const std::size_t fromOffset : {std::size_t{0}, std::size_t{5}}) {
        SCOPED_TRACE(testing::Message() << size << " bytes, destination +" << toOffset << ", source +" << fromOffset);
        // The 64 extra bytes cover the largest offset, 15, and still leave at least 49 guard bytes
        // after the copied range.
        std::vector<std::uint8_t> destination(size + 64, kGuard);
        base::copyStreaming(destination.data() + toOffset, source.data() + fromOffset, size);
        for (std::size_t i = 0; i < destination.size(); ++i) {
          const bool inside = i >= toOffset && i < toOffset + size;
          ASSERT_EQ(destination[i], inside ? source[fromOffset + i - toOffset] : kGuard) << "at " << i;
        }
      }
    }
  }
}

}  // namespace
