#pragma once
// The checksum pass of an upload item, as a function of its inputs: it
// reads the file through a handle of its own with positioned reads, so
// nothing the page does with the item's file (reads, seeks, closing it on
// stop) can change what is checksummed.  Runs on a worker thread; it calls
// no page code and touches no item.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace upload {

struct PassSettings {
  std::u16string path;
  std::uint64_t blockSize = 0;  // 0: choose by automaticBlockSize
  bool netfolder = true;        // also compute crc2
};

struct PassOutcome {
  enum class End { Done, Stopped, Failed };
  End end = End::Failed;
  std::uint64_t size = 0;       // measured; 0 when the file cannot be opened
  std::uint64_t blockSize = 0;  // the one used (chosen when the setting was 0)
  std::string crc;              // standard CRC-32 as signed decimal text
  std::string crc2;             // only with netfolder
  int error = 0;                // Failed: 3, or 0 for a failure without a number
  std::string text;             // Failed: the error text
};

// The pass reads the file once, in pieces of this many bytes (fewer for a
// smaller file) whatever the block size, into a ring of this many buffers
// that the digest threads take them from.  A piece fits the cache of the
// processor that reads it; the ring lets the reader run ahead of the slowest
// digest by a few pieces.
inline constexpr std::uint64_t kPassPiece = 512 * 1024;
inline constexpr std::size_t kPassSlots = 8;
// Without MD5 and SHA-1, up to this many threads read at once instead.
inline constexpr unsigned kMaxPassLanes = 4;

// progress(p) is called for each new whole percent at the end of a block
// (the first call gives 1, before the file is measured); it is not called
// for the end of the pass.  The stop flag is tested after every read and
// before the next.  MD5 and SHA-1 (with netfolder) run on threads of their
// own while the calling thread reads and computes the CRC.
PassOutcome runChecksumPass(const PassSettings& settings, const std::atomic<bool>& stop,
                            const std::function<void(int)>& progress);

}  // namespace upload
