#include "transfer/checksum/BlockHash.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "transfer/checksum/TQvxChecksum.h"

namespace {

using Pieces = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Pieces piecesOf(std::uint64_t size, std::uint64_t maxPiece) {
  Pieces pieces;
  feedInPieces(size, maxPiece, [&](std::uint64_t offset, std::uint64_t count) {
    pieces.emplace_back(offset, count);
  });
  return pieces;
}

TEST(FeedInPieces, SplitsIntoConsecutivePiecesOfAtMostTheMaximum) {
  EXPECT_EQ(piecesOf(0, 4), Pieces{});
  EXPECT_EQ(piecesOf(10, 4), (Pieces{{0, 4}, {4, 4}, {8, 2}}));
  EXPECT_EQ(piecesOf(8, 4), (Pieces{{0, 4}, {4, 4}}));
}

// An update of 4 GiB or more reaches the 32-bit block input only in pieces
// that fit its count.
TEST(FeedInPieces, UpdatesOfFourGibibytesAndMoreFitThirtyTwoBits) {
  static_assert(kMaxHashPiece < (std::uint64_t{1} << 32) && kMaxHashPiece % 64 == 0);
  for (std::uint64_t size : {std::uint64_t{1} << 32, (std::uint64_t{5} << 30) + 3,
                             (std::uint64_t{1} << 40) + 1}) {
    SCOPED_TRACE(size);
    std::uint64_t next = 0;
    feedInPieces(size, kMaxHashPiece, [&](std::uint64_t offset, std::uint64_t count) {
      ASSERT_EQ(offset, next);
      ASSERT_GT(count, 0u);
      ASSERT_LE(count, kMaxHashPiece);
      next += count;
    });
    EXPECT_EQ(next, size);
  }
}

TEST(BlockHashInput, BitCountCarriesIntoHighWord) {
  BlockHashInput input;
  input.bitCount = {0xFFFFFFF8u, 7};
  std::size_t blocks = 0;
  input.update(reinterpret_cast<const std::uint8_t*>("x"), 1,
               [&](const std::uint8_t*, std::size_t count) { blocks += count; });
  EXPECT_EQ(input.bitCount, (std::array<std::uint32_t, 2>{0, 8}));
  EXPECT_EQ(blocks, 1u);  // 2^32 bits is a whole number of blocks
}

TEST(LowerHex, TwoDigitsPerByteHighHalfFirst) {
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(lowerHex(bytes), "000fa5ff");
}

// A read-only view of `size` zero bytes that costs one mebibyte of memory:
// one small zero-filled memory file mapped again and again, side by side.
// (An anonymous mapping of the whole size would not do: reading it makes the
// kernel allocate every page on some systems.)
class ZeroView {
 public:
  explicit ZeroView(std::uint64_t size) : length_((size + kPiece - 1) / kPiece * kPiece) {
    const int fd = memfd_create("zeros", MFD_CLOEXEC);
    if (fd < 0) return;
    if (ftruncate(fd, kPiece) == 0) map(fd);
    close(fd);
  }
  ~ZeroView() {
    if (base_ != MAP_FAILED) munmap(base_, length_);
  }
  ZeroView(const ZeroView&) = delete;
  ZeroView& operator=(const ZeroView&) = delete;

  const void* data() const { return base_ == MAP_FAILED ? nullptr : base_; }

 private:
  static constexpr std::uint64_t kPiece = 1 << 20;

  void map(int fd) {
    base_ = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base_ == MAP_FAILED) return;
    for (std::uint64_t at = 0; at < length_; at += kPiece) {
      // Populating up front spares a page fault per page while hashing.
      void* piece = static_cast<char*>(base_) + at;
      if (mmap(piece, kPiece, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED) {
        munmap(base_, length_);
        base_ = MAP_FAILED;
        return;
      }
    }
  }

  std::uint64_t length_;
  void* base_ = MAP_FAILED;
};

// 4 GiB + 5 zero bytes in one update; the digests are Python's for the same
// bytes (MD5 968a8809aa0886d87f385d88733a98d2, SHA-1
// 7ce9d83c5eacca17b354408ce637473229a7d5e2).  Hashing 4 GiB takes seconds, too
// long under the sanitizers, where the piece test above stands alone.
// gcc announces AddressSanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_UNDER_ASAN 1
#endif
#endif

TEST(LargeUpdate, FourGibibytesAndFiveBytesInOneCall) {
#if defined(QV_UNDER_ASAN)
  GTEST_SKIP() << "too slow under the sanitizers";
#endif
  const std::uint64_t size = (std::uint64_t{4} << 30) + 5;
  const ZeroView zeros(size);
  if (!zeros.data()) GTEST_SKIP() << "cannot map a view of 4 GiB";
  TQvxChecksum both;
  EXPECT_EQ(both.update(zeros.data(), size), size);
  both.finish();
  EXPECT_EQ(both.result(), "loqICaoIhth/OF2IczqY0nzp2DxerMoXs1RAjOY3RzIpp9Xi");
}

}  // namespace
