#pragma once
// The checksum pass without MD5 and SHA-1: the file's pieces read and run
// through the CRC by several threads at once, each piece's register joined
// to the others in file order afterwards.  One thread copying from the page
// cache moves a few GB/s; several together move several times that, and
// the CRC keeps up with any of them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/LargeBuffer.h"
#include "platform/win/File.h"

namespace upload {

class CrcLanes {
 public:
  struct Piece {
    std::uint32_t crc = 0;  // the register over the piece alone, from zero
    std::size_t length = 0;
    enum class End { Read, Stopped, Failed } end = End::Read;
    bool fileChanged = false;  // Failed: the file ended early, no system error
    std::string error;         // Failed with a system error: its text
  };

  // Reads `size` bytes of `file` in pieces of `pieceSize` on up to `lanes`
  // threads (at least the calling one's worth: with no thread to be had,
  // the pieces are read by whoever waits for them).
  CrcLanes(const win::File& file, std::uint64_t size, std::size_t pieceSize, const std::atomic<bool>& stop,
           unsigned lanes);
  ~CrcLanes();
  CrcLanes(const CrcLanes&) = delete;
  CrcLanes& operator=(const CrcLanes&) = delete;

  std::uint64_t pieces() const { return pieces_; }
  // Waits for piece `index`, taken in file order from 0.
  Piece take(std::uint64_t index);

 private:
  void serve(unsigned lane);
  Piece readPiece(std::uint64_t index, std::uint8_t* buffer) const;
  bool claim(std::uint64_t& index);

  const win::File& file_;
  const std::uint64_t size_;
  const std::size_t pieceSize_;
  const std::uint64_t pieces_;
  const std::atomic<bool>& stop_;
  base::LargeBuffer memory_;  // one piece per lane, and one for the waiter
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ = 0;     // the next piece no lane has claimed
  std::uint64_t taken_ = 0;    // pieces handed to the waiter
  std::vector<Piece> window_;  // results of pieces taken_ .. taken_ + window_.size()
  std::vector<bool> done_;     // which places of the window hold a result
  bool closing_ = false;
  std::vector<std::thread> threads_;  // last: they use the members above
};

}  // namespace upload
