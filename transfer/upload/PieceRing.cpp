/*
 * A reader fills slots through nextFree and publish. Each digest walks the pieces in order with
 * nextPiece and release, keeping its own count in consumed_. A slot is reused only once the
 * slowest digest is past it. end lets the digests drain what was published, while close wakes
 * every side at once. Finished bytes are whole pieces of the slowest digest, capped by the bytes
 * actually published.
 */
#include "transfer/upload/PieceRing.h"

#include <algorithm>
#include <limits>

namespace upload {

namespace {

// A retired digest is past every piece.
constexpr std::uint64_t kRetired = std::numeric_limits<std::uint64_t>::max();

}  // namespace

PieceRing::PieceRing(std::size_t slots, std::size_t pieceSize, unsigned consumers)
    : pieceSize_(pieceSize),
      // Not zeroed: every byte is read into before a digest sees it.
      memory_(base::LargeBuffer::allocate(std::max<std::size_t>(slots, 1) * pieceSize)),
      slots_(std::max<std::size_t>(slots, 1), 0),
      consumed_(consumers, 0) {}

std::uint8_t* PieceRing::nextFree() {
  std::unique_lock lock(mutex_);
  // With 4 slots, 6 published and the slowest digest at 2, the reader waits until that digest
  // releases piece 2.
  freed_.wait(lock, [&] { return closed_ || published_ - slowestLocked() < slots_.size(); });
  return closed_ ? nullptr : slotBytes(published_);
}

void PieceRing::publish(std::size_t length) {
  {
    std::lock_guard lock(mutex_);
    slots_[published_ % slots_.size()] = length;
    ++published_;
    publishedBytes_ += length;
  }
  arrived_.notify_all();
}

void PieceRing::end() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  arrived_.notify_all();
}

void PieceRing::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
  freed_.notify_all();
}

std::optional<std::span<const std::uint8_t>> PieceRing::nextPiece(unsigned consumer) {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return closed_ || ended_ || consumed_[consumer] < published_; });
  // Once closed, nothing is given even if pieces remain. Once ended, nothing is given only when
  // every published piece is taken.
  if (closed_ || consumed_[consumer] >= published_) return std::nullopt;
  const std::uint64_t piece = consumed_[consumer];
  return std::span<const std::uint8_t>(slotBytes(piece), slots_[piece % slots_.size()]);
}

void PieceRing::release(unsigned consumer) {
  {
    std::lock_guard lock(mutex_);
    ++consumed_[consumer];
  }
  freed_.notify_all();
}

void PieceRing::retire(unsigned consumer) {
  {
    std::lock_guard lock(mutex_);
    // The maximum value keeps a retired digest out of the minimum.
    consumed_[consumer] = kRetired;
  }
  freed_.notify_all();
}

std::uint64_t PieceRing::finishedBytes() {
  std::lock_guard lock(mutex_);
  return finishedLocked();
}

std::uint64_t PieceRing::waitFinishedBeyond(std::uint64_t known) {
  std::unique_lock lock(mutex_);
  // The published-bytes test ends the wait when everything published is finished but `known` is
  // already that total.
  freed_.wait(lock, [&] { return closed_ || finishedLocked() > known || finishedLocked() == publishedBytes_; });
  return finishedLocked();
}

// Pieces the slowest digest is done with; without digests, every piece.
std::uint64_t PieceRing::slowestLocked() const {
  const std::uint64_t slowest = consumed_.empty() ? kRetired : *std::min_element(consumed_.begin(), consumed_.end());
  // Capping at published_ covers retired digests and no digests at all: everything published
  // counts as done.
  return std::min(slowest, published_);
}

// Every piece but the last is whole.
std::uint64_t PieceRing::finishedLocked() const { return std::min(slowestLocked() * pieceSize_, publishedBytes_); }

}  // namespace upload
