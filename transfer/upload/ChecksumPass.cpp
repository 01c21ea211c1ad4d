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
#include "transfer/TransferStep.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TQvxChecksum.h"
#include "transfer/upload/CrcLanes.h"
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

  explicit Digests(PieceRing& ring) : ring_(ring) {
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
  TMD5Checksum md5_;
  TSHA1Checksum sha1_;
  std::vector<Feed> inline_;
  std::vector<std::thread> threads_;  // last: they use the members above
};

std::string readFailureText(std::uint64_t size, bool fileChanged, const std::string& systemError) {
  if (fileChanged) return "read data from file to cal crc fail: " + fileChangedText(size, "read");
  return "read data from file to cal crc fail" + systemError;
}

PassOutcome stopped(PassOutcome outcome) {
  outcome.end = PassOutcome::End::Stopped;
  return outcome;
}

PassOutcome done(PassOutcome outcome, const StandardCrc32& crc, std::string crc2) {
  outcome.crc = crc.signedText();
  outcome.crc2 = std::move(crc2);
  outcome.end = PassOutcome::End::Done;
  return outcome;
}

// MD5 and SHA-1 too: one reader feeds the digest threads through the ring,
// in file order, and computes the CRC as it reads.
PassOutcome withDigests(PassOutcome outcome, const win::File& file, const std::atomic<bool>& stop,
                        const std::function<void(int)>& progress) {
  const auto piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(outcome.size, 1, kPassPiece));
  PieceRing ring(kPassSlots, piece, Digests::kCount);
  Digests digests(ring);
  PassProgress reported(outcome.size, outcome.blockSize);
  StandardCrc32 crc;
  for (std::uint64_t read = 0; read < outcome.size && !stop.load();) {
    // Never null here: only the digests' end closes the ring.
    std::uint8_t* buffer = ring.nextFree();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, outcome.size - read));
    win::setLastError(0);
    const std::size_t got = file.readAt(read, buffer, want).value_or(0);
    if (stop.load()) break;
    if (got != want) {
      const bool changed = win::lastError() == 0;
      return failed(outcome, transfer::FileError,
                    readFailureText(outcome.size, changed, changed ? "" : formatLastErrorText()));
    }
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
  if (stop.load()) return stopped(outcome);
  return done(outcome, crc, digests.finish());
}

// The CRC alone: several lanes read at once, and their pieces' registers
// join up in file order.
PassOutcome crcOnly(PassOutcome outcome, const win::File& file, const std::atomic<bool>& stop,
                    const std::function<void(int)>& progress) {
  const unsigned lanes = std::min(kMaxPassLanes, std::max(1u, std::thread::hardware_concurrency()));
  CrcLanes reader(file, outcome.size, kPassPiece, stop, lanes);
  PassProgress reported(outcome.size, outcome.blockSize);
  StandardCrc32 crc;
  std::uint64_t finished = 0;
  for (std::uint64_t index = 0; index < reader.pieces(); ++index) {
    const CrcLanes::Piece piece = reader.take(index);
    if (piece.end == CrcLanes::Piece::End::Stopped || stop.load()) return stopped(outcome);
    if (piece.end == CrcLanes::Piece::End::Failed)
      return failed(outcome, transfer::FileError, readFailureText(outcome.size, piece.fileChanged, piece.error));
    crc.append(piece.crc, piece.length);
    finished += piece.length;
    reported.advanceTo(finished, progress);
  }
  if (stop.load()) return stopped(outcome);
  return done(outcome, crc, "");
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
    return settings.netfolder ? withDigests(outcome, file, stop, progress) : crcOnly(outcome, file, stop, progress);
  } catch (const std::bad_alloc&) {
    return failed(outcome, transfer::NoError, "");
  }
}

}  // namespace upload
