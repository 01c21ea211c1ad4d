#pragma once
// The checksum pass's progress: the whole percent of the file done at each
// block end, reported when it differs from the one before.  Reading and the
// digests go by pieces of their own size, so the block ends passed since the
// last report are caught up at once: a file cut into a million blocks still
// costs at most a hundred steps.

#include <algorithm>
#include <cstdint>

#include "transfer/TransferStep.h"

namespace upload {

class PassProgress {
 public:
  PassProgress(std::uint64_t size, std::uint64_t blockSize)
      : size_(size), block_(std::max<std::uint64_t>(blockSize, 1)) {
    nextEnd_ = std::min(block_, size_);
  }

  // Reports the percent of every block end up to `finished` bytes that
  // differs from the last one reported.
  template <class Report>
  void advanceTo(std::uint64_t finished, Report&& report) {
    while (size_ != 0 && nextEnd_ <= finished && last_ < 100) {
      const std::int32_t p = transfer::percentOf(nextEnd_, size_);
      if (p != last_) {
        last_ = p;
        report(p);
      }
      if (p >= 100) return;
      nextEnd_ = firstEndAtPercent(p + 1);
    }
  }

 private:
  // The first block end whose percent is at least p: the block end at or
  // after the first byte count that makes p percent.
  std::uint64_t firstEndAtPercent(std::int32_t p) const {
    if (block_ >= size_) return size_;
    const auto wide = static_cast<unsigned __int128>(size_) * static_cast<unsigned>(p);
    const auto bytes = static_cast<std::uint64_t>((wide + 99) / 100);
    const std::uint64_t end = (bytes + block_ - 1) / block_ * block_;
    return std::min(end, size_);
  }

  std::uint64_t size_;
  std::uint64_t block_;
  std::uint64_t nextEnd_ = 0;
  std::int32_t last_ = 0;
};

}  // namespace upload
