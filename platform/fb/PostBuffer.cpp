#include "platform/fb/PostBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/base/SpinPause.h"

namespace FB {

std::shared_ptr<PostBuffer> PostBuffer::forFilling(std::size_t capacity) {
  // Not zeroed: the body is written before it is sent, and a block of tens
  // of megabytes would otherwise be written twice.
  return std::shared_ptr<PostBuffer>(new PostBuffer(base::LargeBuffer::allocate(kHeaderRoom + capacity), capacity));
}

std::string_view PostBuffer::body() const {
  if (!raw_.data()) return text_;
  return std::string_view(reinterpret_cast<const char*>(raw_.data()) + kHeaderRoom, size_);
}

void PostBuffer::setSize(std::size_t size) {
  if (!raw_.data() || size > capacity_) throw std::length_error("post body larger than its buffer");
  size_ = size;
  publish(kWhole);
}

void PostBuffer::fillInStages(std::size_t size) {
  setSize(size);
  publish(0);
}

std::size_t PostBuffer::awaitPublished(std::size_t sent) const {
  const std::size_t whole = size();
  for (unsigned spins = 0;; ++spins) {
    const std::size_t published = std::min(published_.load(std::memory_order_acquire), whole);
    if (published > sent || published == whole) return published;
    // The writer is mid-copy: a few rounds of pause, then the processor
    // goes to whoever the scheduler has waiting (the writer, maybe).
    if (spins < 64) {
      base::spinPause();
    } else {
      std::this_thread::yield();
    }
  }
}

std::optional<std::string_view> PostBuffer::withPrefix(std::string_view prefix) {
  if (!raw_.data() || prefix.size() > kHeaderRoom) return std::nullopt;
  char* start = reinterpret_cast<char*>(raw_.data()) + kHeaderRoom - prefix.size();
  std::copy(prefix.begin(), prefix.end(), start);
  return std::string_view(start, prefix.size() + size_);
}

}  // namespace FB
