/*
 * Lanes take piece numbers in file order under one mutex, read each into a buffer of their own and
 * compute its CRC register, then leave the result in the window at index modulo window size. take
 * hands results out strictly in order and moves taken_ forward, which lets the lanes claim further
 * pieces. When no thread runs, take reads each piece itself into the waiter's buffer. The
 * destructor sets closing_ and joins every lane.
 */
#include "transfer/upload/CrcLanes.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "helpers/ErrorText.h"
#include "platform/win/LastError.h"
#include "transfer/checksum/TCRC32.h"

namespace upload {

CrcLanes::CrcLanes(const win::File& file, std::uint64_t size, std::size_t pieceSize, const std::atomic<bool>& stop,
                   unsigned lanes)
    : file_(file),
      size_(size),
      pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      pieces_((size + pieceSize_ - 1) / pieceSize_),
      stop_(stop) {
  // One lane is the waiter itself: threads pay off only from two on.
  lanes = static_cast<unsigned>(std::min<std::uint64_t>(lanes, pieces_));
  // A single lane would only copy what the waiter can do itself: with 300 KiB in 256 KiB pieces
  // there are 2 pieces, so at most 2 lanes.
  if (lanes < 2) lanes = 0;
  // The last piece-sized part of the buffer belongs to the waiter, for reading when no lane runs.
  memory_ = base::LargeBuffer::allocate((lanes + 1) * pieceSize_);
  // Lanes may run ahead of the waiter by a couple of pieces each.
  window_.resize(std::max(1u, 2 * lanes));
  done_.resize(window_.size());
  for (unsigned lane = 0; lane < lanes; ++lane) {
    try {
      threads_.emplace_back([this, lane] { serve(lane); });
    } catch (const std::system_error&) {
      break;  // fewer lanes; with none, the waiter reads
    }
  }
}

CrcLanes::~CrcLanes() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

CrcLanes::Piece CrcLanes::take(std::uint64_t index) {
  // No threads, because fewer than two lanes were wanted or none could start.
  if (threads_.empty()) return readPiece(index, memory_.data() + (memory_.size() - pieceSize_));
  std::unique_lock lock(mutex_);
  const std::size_t place = index % window_.size();
  changed_.wait(lock, [&] { return done_[place]; });
  Piece piece = std::move(window_[place]);
  done_[place] = false;
  // Moving taken_ forward frees window places, so lanes waiting in claim are woken.
  taken_ = index + 1;
  lock.unlock();
  changed_.notify_all();
  return piece;
}

bool CrcLanes::claim(std::uint64_t& index) {
  std::unique_lock lock(mutex_);
  // The window bound keeps a place from being reused before take empties it: with a window of 8,
  // piece 11 is claimed only once piece 3 is taken.
  changed_.wait(lock, [&] { return closing_ || next_ >= pieces_ || next_ < taken_ + window_.size(); });
  if (closing_ || next_ >= pieces_) return false;
  index = next_++;
  return true;
}

void CrcLanes::serve(unsigned lane) {
  std::uint8_t* buffer = memory_.data() + lane * pieceSize_;
  for (std::uint64_t index = 0; claim(index);) {
    Piece piece = readPiece(index, buffer);
    {
      std::lock_guard lock(mutex_);
      const std::size_t place = index % window_.size();
      window_[place] = std::move(piece);
      done_[place] = true;
    }
    changed_.notify_all();
  }
}

// Runs on a lane's thread: the last error, and so its text, is that thread's.
CrcLanes::Piece CrcLanes::readPiece(std::uint64_t index, std::uint8_t* buffer) const {
  Piece piece;
  const std::uint64_t offset = index * pieceSize_;
  // offset is below size_ because index < pieces_; only the last piece is short, e.g. 300 KiB in
  // 256 KiB pieces asks for 44 KiB at index 1.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize_, size_ - offset));
  win::setLastError(0);
  piece.length = file_.readAt(offset, buffer, want).value_or(0);
  // Stop is checked before the length, so a read cut short by a stop counts as stopped, not
  // failed.
  if (stop_.load()) {
    piece.end = Piece::End::Stopped;
  } else if (piece.length != want) {
    piece.end = Piece::End::Failed;
    // A short read with no system error means the file ended early.
    piece.fileChanged = win::lastError() == 0;
    try {
      if (!piece.fileChanged) piece.error = formatLastErrorText();
    } catch (const std::bad_alloc&) {
      // The failure is still reported, without its reason.
    }
  } else {
    // Each register starts from zero, so pieces are independent and are joined later with append.
    piece.crc = crc32Register(0, buffer, piece.length);
  }
  return piece;
}

}  // namespace upload
