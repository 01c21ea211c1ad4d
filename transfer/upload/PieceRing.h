#pragma once
// The ring of buffers between the checksum pass's reader and its digest
// threads.  The file is read once, piece by piece, and every digest takes
// each piece in file order: the reader waits for a buffer that every digest
// is done with, a digest for the next piece.  A piece stays in the
// processors' shared cache from the read to the last digest over it, and
// the slowest digest never waits for the others.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/LargeBuffer.h"

namespace upload {

class PieceRing {
 public:
  // `consumers` digests, numbered from 0; every piece but the last holds
  // pieceSize bytes.
  PieceRing(std::size_t slots, std::size_t pieceSize, unsigned consumers);

  // Reader: the buffer for the next piece, once no digest needs what it
  // held; null once the ring is closed.
  std::uint8_t* nextFree();
  // Hands the buffer nextFree gave, holding `length` bytes, to the digests.
  void publish(std::size_t length);
  // No piece follows the ones published: the digests finish them and end.
  void end();
  // Stops every side at once (a stop or a failure).
  void close();

  // Digest `consumer`: its next piece; nothing after the last piece, or once
  // the ring is closed.
  std::optional<std::span<const std::uint8_t>> nextPiece(unsigned consumer);
  // The digest is done with the piece nextPiece gave it.
  void release(unsigned consumer);
  // The digest takes no pieces at all (it found no thread to run on).
  void retire(unsigned consumer);

  // Bytes every digest is done with.
  std::uint64_t finishedBytes();
  // Waits until the digests are done with more than `known` bytes, or with
  // all that was published, or the ring is closed; gives their count.
  std::uint64_t waitFinishedBeyond(std::uint64_t known);

 private:
  std::uint8_t* slotBytes(std::uint64_t piece) const { return memory_.data() + piece % slots_.size() * pieceSize_; }

  std::uint64_t slowestLocked() const;
  std::uint64_t finishedLocked() const;

  const std::size_t pieceSize_;
  base::LargeBuffer memory_;        // every slot, one after the other
  std::vector<std::size_t> slots_;  // the length each slot holds
  std::mutex mutex_;
  std::condition_variable freed_;
  std::condition_variable arrived_;
  std::vector<std::uint64_t> consumed_;  // pieces done, per digest
  std::uint64_t published_ = 0;
  std::uint64_t publishedBytes_ = 0;
  bool ended_ = false;
  bool closed_ = false;
};

}  // namespace upload
