/*
 * Runs the checksum pass over an upload file before anything is sent. It opens the file, measures
 * it and fixes the block size, either the given one or the automatic one for that size. It then
 * reads the file block by block in small pieces, feeding a standard CRC and, for netfolder
 * uploads, a TQvxChecksum. Percent progress goes through the callback, and the shared stop flag is
 * polled between reads. The outcome ends Done, Stopped or Failed, carrying size and block size in
 * every case.
 */
#include "transfer/ChecksumPass.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/win/File.h"
#include "plugin/ErrorText.h"
#include "transfer/TCRC32.h"
#include "transfer/TQvxChecksum.h"
#include "transfer/UploadExchange.h"

namespace upload {

namespace {

// Keeps the size and block size already set, so a failed pass still reports them.
PassOutcome failed(PassOutcome outcome, int error, std::string text) {
  outcome.end = PassOutcome::End::Failed;
  outcome.error = error;
  outcome.text = std::move(text);
  return outcome;
}

// The 128-bit product keeps done*100 from overflowing on huge files: 262144 of 1000000 gives 26.
// An empty file counts as complete.
int percentOf(std::uint64_t done, std::uint64_t size) {
  if (size == 0) return 100;
  return static_cast<int>(static_cast<unsigned __int128>(done) * 100 / size);
}

}  // namespace

PassOutcome runChecksumPass(const PassSettings& settings, const std::atomic<bool>& stop,
                            const std::function<void(int)>& progress) {
  PassOutcome outcome;
  progress(1);

  win::File file = win::File::open(settings.path, win::File::Access::Read);
  if (file.isOpen()) outcome.size = file.size().value_or(0);
  outcome.blockSize = settings.blockSize ? settings.blockSize : automaticBlockSize(outcome.size);
  if (!file.isOpen()) return failed(outcome, 3, "seek file to begin to cal crc fail:" + formatLastErrorText());

  try {
    // Each block is read in pieces small enough to stay in the processor's
    // cache from the read to the checksums; a whole block would be fetched
    // from memory twice.  Progress is still counted in blocks.
    const std::uint64_t block = std::min(outcome.blockSize, kMaxPassRead);
    // At least one byte, so an empty file still gets a buffer.
    std::vector<std::uint8_t> buffer(std::min({block, kPassPiece, std::max<std::uint64_t>(outcome.size, 1)}));
    StandardCrc32 crc;
    TQvxChecksum crc2;
    std::uint64_t done = 0;
    int last = 0;
    // An empty file skips the loop and ends Done with the checksums of no data, having reported
    // only progress 1.
    while (done < outcome.size && !stop.load()) {
      const std::uint64_t blockEnd = done + std::min(block, outcome.size - done);
      while (done < blockEnd) {
        const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), blockEnd - done);
        const std::size_t got = file.readAt(done, buffer.data(), want).value_or(0);
        // A stop is checked before the result is used, so a read cut short by stopping is not
        // reported as a read failure.
        if (stop.load()) break;
        if (got == 0) return failed(outcome, 3, "read data from file to cal crc fail" + formatLastErrorText());
        if (settings.netfolder) crc2.update(buffer.data(), got);
        crc.update(buffer.data(), got);
        done += got;
      }
      if (stop.load()) break;
      // Reported once per block and only when the whole percent changes.
      if (const int p = percentOf(done, outcome.size); p != last) {
        last = p;
        progress(p);
      }
    }
    if (stop.load()) {
      outcome.end = PassOutcome::End::Stopped;
      return outcome;
    }
    if (settings.netfolder) {
      crc2.finish();
      outcome.crc2 = crc2.result();
    }
    outcome.crc = crc.signedText();
    outcome.end = PassOutcome::End::Done;
    return outcome;
  } catch (const std::bad_alloc&) {
    // An allocation failure ends the pass as Failed with error 0 and no text.
    return failed(outcome, 0, "");
  }
}

}  // namespace upload
