#include "transfer/upload/DeflateAhead.h"

#include <system_error>

#include "transfer/upload/DeflateBuffer.h"

namespace upload {

DeflateAhead::~DeflateAhead() {
  drop();
  if (worker_.joinable()) worker_.join();
}

bool DeflateAhead::start(Block raw, Block out, std::int32_t level) {
  bool ended = false;
  {
    const std::lock_guard lock(mutex_);
    ended = ending_;
  }
  // A dropped worker is going, or has gone: it ends before a new one starts.
  if (ended && worker_.joinable()) worker_.join();
  {
    const std::lock_guard lock(mutex_);
    ending_ = false;
    job_ = Job{++jobs_, std::move(raw), std::move(out), level, false, false};
  }
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      drop();
      return false;
    }
  }
  changed_.notify_all();
  return true;
}

std::optional<DeflateAhead::Outcome> DeflateAhead::take(const Block& raw, std::int32_t level) {
  std::unique_lock lock(mutex_);
  if (!job_ || job_->raw != raw || job_->level != level) {
    job_.reset();
    return std::nullopt;
  }
  changed_.wait(lock, [&] { return job_->done; });
  Job job = std::move(*job_);
  job_.reset();
  lock.unlock();
  if (job.deflated) return Outcome{std::move(job.out), true};
  return Outcome{raw, false};
}

void DeflateAhead::drop() {
  {
    const std::lock_guard lock(mutex_);
    job_.reset();
    ending_ = true;
  }
  changed_.notify_all();
}

void DeflateAhead::work() {
  std::unique_lock lock(mutex_);
  const auto pending = [&] { return job_ && !job_->done; };
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || pending(); });
    if (!pending()) return;
    const std::uint64_t number = job_->number;
    Block raw = job_->raw;
    Block out = job_->out;
    const std::int32_t level = job_->level;
    lock.unlock();
    const bool deflated = deflateBlock(level, *raw, *out);
    // Let go before the job is taken, so the buffers are free for the
    // upload's next blocks as soon as it is done with them.
    raw.reset();
    out.reset();
    lock.lock();
    if (job_ && job_->number == number) {
      job_->done = true;
      job_->deflated = deflated;
      changed_.notify_all();
    }
  }
}

}  // namespace upload
