#pragma once
// upload::DeflateAhead: the next block of a compressed upload, compressed on
// a worker thread while the block before it travels and the server inflates
// it.  Without it each block would be compressed, posted and answered
// before the next one is compressed, and the processor would wait for the
// network and the network for the processor.
//
// The upload hands over the block it has read ahead, with a buffer for the
// compressed form, as soon as the block before is on its way, and takes the
// result when that block is due: the same bytes deflateBuffer gives, only
// sooner.  The worker touches the two buffers alone (each held by shared
// reference, so a job dropped under way finishes into buffers nobody
// reads) and calls nothing else: no page code, no item.  It is one thread
// for a run of blocks, started with the first job; drop ends it (it goes
// once a compression under way is done) and the destructor waits for it, so
// an item whose upload has ended holds no thread.
//
// Main thread only, apart from the worker itself.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/fb/PostBuffer.h"

namespace upload {

class DeflateAhead {
 public:
  using Block = std::shared_ptr<FB::PostBuffer>;

  DeflateAhead() = default;
  DeflateAhead(const DeflateAhead&) = delete;
  DeflateAhead& operator=(const DeflateAhead&) = delete;
  ~DeflateAhead();

  // Starts compressing `raw` at `level` into `out`, which has room for as
  // many bytes as `raw`.  A job not yet taken is dropped.  False, and no
  // job, when no thread can be started: the block is then compressed when
  // it is due.
  bool start(Block raw, Block out, std::int32_t level);

  // The job for exactly this raw buffer at this level, once done: the
  // compressed form when it is strictly smaller, else the raw block itself
  // (sent as it is).  Waits while the worker is still compressing it.
  // Nothing when no such job is held (none started, another block, another
  // level): the caller compresses the block itself.  Either way no job is
  // held afterwards.
  struct Outcome {
    Block body;
    bool deflated = false;
  };
  std::optional<Outcome> take(const Block& raw, std::int32_t level);

  // Forgets the job, and the worker goes; a compression under way ends
  // unread.  The next start makes a new worker.
  void drop();

 private:
  struct Job {
    std::uint64_t number = 0;
    Block raw;
    Block out;
    std::int32_t level = 0;
    bool done = false;
    bool deflated = false;  // out holds the compressed form, which is smaller
  };

  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> job_;
  std::uint64_t jobs_ = 0;
  // The worker goes as soon as it has no job; set by drop.
  bool ending_ = false;
  std::thread worker_;
};

}  // namespace upload
