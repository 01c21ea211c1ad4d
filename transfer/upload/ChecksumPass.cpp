#include "transfer/upload/ChecksumPass.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win/File.h"
#include "helpers/ErrorText.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TQvxChecksum.h"
#include "transfer/TransferItem.h"
#include "transfer/upload/UploadExchange.h"

namespace upload {

namespace {

PassOutcome failed(PassOutcome outcome, int error, std::string text) {
  outcome.end = PassOutcome::End::Failed;
  outcome.error = error;
  outcome.text = std::move(text);
  return outcome;
}

// One stretch of the file, read whole into a lane's buffer and checksummed
// there while it is still in that processor's cache.
struct Piece {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;  // register over the piece alone, started from zero
  bool read = false;
  std::string error;  // why it could not be read (the reason is per thread)
};

// Reads one window of pieces side by side: the first on the pass's own
// thread, each other on a helper thread of its own.  One thread copying
// from the page cache moves a few GB/s; several together move several
// times that.  The pieces are joined up in file order afterwards.
class Lanes {
 public:
  Lanes(const win::File& file, const std::atomic<bool>& stop, unsigned wanted, std::uint64_t pieceSize)
      : file_(file), stop_(stop) {
    buffers_.reserve(wanted);
    buffers_.emplace_back(pieceSize);  // without the first lane there is no pass
    try {
      while (buffers_.size() < wanted) buffers_.emplace_back(pieceSize);
    } catch (const std::bad_alloc&) {
      // Fewer lanes.
    }
    for (unsigned lane = 1; lane < buffers_.size(); ++lane) {
      try {
        helpers_.emplace_back([this, lane] { serve(lane); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: fewer lanes
      }
    }
    buffers_.resize(helpers_.size() + 1);
  }

  ~Lanes() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    start_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }

  Lanes(const Lanes&) = delete;
  Lanes& operator=(const Lanes&) = delete;

  unsigned count() const { return static_cast<unsigned>(buffers_.size()); }
  const std::uint8_t* bytes(unsigned lane) const { return buffers_[lane].data(); }

  // Fills in every piece of the window (at most count() of them), piece i
  // in lane i; returns once all lanes are done.
  void run(std::vector<Piece>& window) {
    {
      std::lock_guard lock(mutex_);
      window_ = &window;
      pending_ = static_cast<unsigned>(helpers_.size());
      ++generation_;
    }
    start_.notify_all();
    if (!window.empty()) readPiece(0, window[0]);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void serve(unsigned lane) {
    std::uint64_t seen = 0;
    for (;;) {
      std::vector<Piece>* window = nullptr;
      {
        std::unique_lock lock(mutex_);
        start_.wait(lock, [&] { return closing_ || generation_ != seen; });
        if (closing_) return;
        seen = generation_;
        window = window_;
      }
      if (lane < window->size()) readPiece(lane, (*window)[lane]);
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  // Leaves piece.read false when the pass is stopped or the file ends
  // early; the stop flag is tested after every read.  Throws nothing: it
  // runs on helper threads, and the pass waits for every lane.
  void readPiece(unsigned lane, Piece& piece) noexcept {
    std::uint8_t* buffer = buffers_[lane].data();
    for (std::uint64_t got = 0; got < piece.length;) {
      const std::size_t count = file_.readAt(piece.offset + got, buffer + got, piece.length - got).value_or(0);
      if (stop_.load()) return;
      if (count == 0) {
        try {
          piece.error = formatLastErrorText();
        } catch (const std::bad_alloc&) {
          // The failure is still reported, without its reason.
        }
        return;
      }
      got += count;
    }
    piece.crc = crc32Register(0, buffer, piece.length);
    piece.read = true;
  }

  const win::File& file_;
  const std::atomic<bool>& stop_;
  std::vector<std::vector<std::uint8_t>> buffers_;  // one per lane
  std::vector<std::thread> helpers_;                // lanes 1 and on
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::vector<Piece>* window_ = nullptr;
  std::uint64_t generation_ = 0;
  unsigned pending_ = 0;
  bool closing_ = false;
};

// One lane reads in pieces small enough to stay in the processor's cache
// from the read to the checksums; several lanes read larger pieces, so that
// they meet less often.
constexpr std::uint64_t kLanePiece = 1024 * 1024;
constexpr unsigned kMaxLanes = 4;

// Lanes pay off only where each piece is large: blocks smaller than a lane's
// piece (a page may set a block of a few bytes) would have the lanes meet
// for every few bytes.
unsigned laneCount(std::uint64_t size, std::uint64_t block) {
  if (block < kLanePiece) return 1;
  const std::uint64_t pieces = (size + kLanePiece - 1) / kLanePiece;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::uint64_t>(std::min<std::uint64_t>(pieces, processors), 1, kMaxLanes));
}

// The next pieces from `done` on, one per lane; no piece runs past the end
// of a block, where progress is counted.
void nextWindow(std::vector<Piece>& window, std::uint64_t done, std::uint64_t size, std::uint64_t block,
                std::uint64_t pieceSize, unsigned lanes) {
  window.clear();
  for (std::uint64_t at = done; window.size() < lanes && at < size;) {
    const std::uint64_t blockEnd = std::min((at / block + 1) * block, size);
    Piece piece;
    piece.offset = at;
    piece.length = std::min(pieceSize, blockEnd - at);
    at += piece.length;
    window.push_back(std::move(piece));
  }
}

}  // namespace

PassOutcome runChecksumPass(const PassSettings& settings, const std::atomic<bool>& stop,
                            const std::function<void(int)>& progress) {
  PassOutcome outcome;
  progress(1);

  win::File file = win::File::open(settings.path, win::File::Access::Read);
  if (file.isOpen()) outcome.size = file.size().value_or(0);
  outcome.blockSize = settings.blockSize ? settings.blockSize : automaticBlockSize(outcome.size);
  if (!file.isOpen()) return failed(outcome, transfer::FileError, "seek file to begin to cal crc fail:" + formatLastErrorText());

  try {
    const std::uint64_t block = std::min(outcome.blockSize, kMaxPassRead);
    const unsigned wanted = laneCount(outcome.size, block);
    const std::uint64_t pieceSize =
        std::min({wanted > 1 ? kLanePiece : kPassPiece, block, std::max<std::uint64_t>(outcome.size, 1)});
    std::vector<Piece> window;  // outlives the lanes that fill it
    Lanes lanes(file, stop, wanted, pieceSize);
    StandardCrc32 crc;
    TQvxChecksum crc2;
    std::uint64_t done = 0;
    int last = 0;
    while (done < outcome.size && !stop.load()) {
      nextWindow(window, done, outcome.size, block, pieceSize, lanes.count());
      lanes.run(window);
      if (stop.load()) break;
      for (unsigned lane = 0; lane < window.size(); ++lane) {
        const Piece& piece = window[lane];
        if (!piece.read) return failed(outcome, transfer::FileError, "read data from file to cal crc fail" + piece.error);
        crc.append(piece.crc, piece.length);
        if (settings.netfolder) crc2.update(lanes.bytes(lane), piece.length);
        done += piece.length;
        const bool blockEnds = done % block == 0 || done == outcome.size;
        if (const int p = transfer::percentOf(done, outcome.size); blockEnds && p != last) {
          last = p;
          progress(p);
        }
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
    return failed(outcome, transfer::NoError, "");
  }
}

}  // namespace upload
