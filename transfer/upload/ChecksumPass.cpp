#include "transfer/upload/ChecksumPass.h"

#include <algorithm>
#include <functional>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "helpers/ErrorText.h"
#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "transfer/TransferItem.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TQvxChecksum.h"
#include "transfer/upload/PassProgress.h"
#include "transfer/upload/PieceRing.h"
#include "transfer/upload/UploadExchange.h"

namespace upload {

namespace {

PassOutcome failed(PassOutcome outcome, int error, std::string text) {
  outcome.end = PassOutcome::End::Failed;
  outcome.error = error;
  outcome.text = std::move(text);
  return outcome;
}

// MD5 and SHA-1 over the ring's pieces, each on a thread of its own, so the
// pass takes as long as the slower of the two, MD5.  A digest that finds no
// thread is fed by the reader instead.
class Digests {
 public:
  static constexpr unsigned kCount = 2;

  Digests(PieceRing& ring, bool wanted) : ring_(ring), wanted_(wanted) {
    if (!wanted) return;
    start(0, [this](std::span<const std::uint8_t> piece) { md5_.update(piece.data(), piece.size()); });
    start(1, [this](std::span<const std::uint8_t> piece) { sha1_.update(piece.data(), piece.size()); });
  }

  // A pass that ends early leaves the threads nothing more to take.
  ~Digests() {
    ring_.close();
    join();
  }

  Digests(const Digests&) = delete;
  Digests& operator=(const Digests&) = delete;

  // The reader's share: the digests that found no thread.
  void feedInline(std::span<const std::uint8_t> piece) const {
    for (const Feed& feed : inline_) feed(piece);
  }

  // Once the threads have taken every piece published: the check value.
  std::string finish() {
    ring_.end();
    join();
    if (!wanted_) return "";
    md5_.finish();
    sha1_.finish();
    return qvxCheckValue(md5_, sha1_);
  }

 private:
  using Feed = std::function<void(std::span<const std::uint8_t>)>;

  void start(unsigned consumer, Feed feed) {
    try {
      threads_.emplace_back([this, consumer, feed] {
        while (const auto piece = ring_.nextPiece(consumer)) {
          feed(*piece);
          ring_.release(consumer);
        }
      });
    } catch (const std::system_error&) {
      ring_.retire(consumer);
      inline_.push_back(std::move(feed));
    }
  }

  void join() {
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
  }

  PieceRing& ring_;
  const bool wanted_;
  TMD5Checksum md5_;
  TSHA1Checksum sha1_;
  std::vector<Feed> inline_;
  std::vector<std::thread> threads_;  // last: they use the members above
};

std::string readFailureText(std::uint64_t size) {
  // No system error: the read met the end of the file before its size.
  if (win::lastError() == 0) return "read data from file to cal crc fail: " + fileChangedText(size, "read");
  return "read data from file to cal crc fail" + formatLastErrorText();
}

}  // namespace

PassOutcome runChecksumPass(const PassSettings& settings, const std::atomic<bool>& stop,
                            const std::function<void(int)>& progress) {
  PassOutcome outcome;
  progress(1);

  win::File file = win::File::open(settings.path, win::File::Access::Read);
  if (file.isOpen()) outcome.size = file.size().value_or(0);
  outcome.blockSize = settings.blockSize ? settings.blockSize : automaticBlockSize(outcome.size);
  if (!file.isOpen())
    return failed(outcome, transfer::FileError, "seek file to begin to cal crc fail:" + formatLastErrorText());

  try {
    const auto piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(outcome.size, 1, kPassPiece));
    // Without digests the reader alone uses the ring: one buffer is enough.
    PieceRing ring(settings.netfolder ? kPassSlots : 1, piece, settings.netfolder ? Digests::kCount : 0);
    Digests digests(ring, settings.netfolder);
    PassProgress reported(outcome.size, outcome.blockSize);
    StandardCrc32 crc;
    for (std::uint64_t read = 0; read < outcome.size && !stop.load();) {
      // Never null here: only the digests' end closes the ring.
      std::uint8_t* buffer = ring.nextFree();
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, outcome.size - read));
      win::setLastError(0);
      const std::size_t got = file.readAt(read, buffer, want).value_or(0);
      if (stop.load()) break;
      if (got != want) return failed(outcome, transfer::FileError, readFailureText(outcome.size));
      crc.update(buffer, got);
      digests.feedInline({buffer, got});
      ring.publish(got);
      read += got;
      reported.advanceTo(ring.finishedBytes(), progress);
    }
    // The digests finish the last pieces; progress follows them.
    for (std::uint64_t finished = ring.finishedBytes(); !stop.load();) {
      reported.advanceTo(finished, progress);
      if (finished == outcome.size) break;
      finished = ring.waitFinishedBeyond(finished);
    }
    if (stop.load()) {
      outcome.end = PassOutcome::End::Stopped;
      return outcome;
    }
    outcome.crc2 = digests.finish();
    outcome.crc = crc.signedText();
    outcome.end = PassOutcome::End::Done;
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed(outcome, transfer::NoError, "");
  }
}

}  // namespace upload
