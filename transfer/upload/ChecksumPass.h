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

// Reads in pieces of at most this many bytes whatever the block size, so a
// page's huge block size cannot make the pass allocate it.
inline constexpr std::uint64_t kMaxPassRead = 64ull * 1024 * 1024;
// The pass reads a block in pieces of at most this many bytes when it reads
// alone; a large file is read by several threads at once, in larger pieces.
inline constexpr std::uint64_t kPassPiece = 256 * 1024;

// progress(p) is called for each new whole percent at the end of a block
// (the first call gives 1, before the file is measured); it is not called
// for the end of the pass.  The stop flag is tested after every read and
// before the next.
PassOutcome runChecksumPass(const PassSettings& settings, const std::atomic<bool>& stop,
                            const std::function<void(int)>& progress);

}  // namespace upload
