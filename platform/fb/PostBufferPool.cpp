#include "platform/fb/PostBufferPool.h"

#include <algorithm>

namespace FB {

std::shared_ptr<PostBuffer> PostBufferPool::take(std::size_t capacity) {
  // A buffer is free when this pool holds its only reference.
  const auto isFree = [](const std::shared_ptr<PostBuffer>& buffer) { return buffer && buffer.use_count() == 1; };
  const auto fits = std::find_if(buffers_.begin(), buffers_.end(),
                                 [&](const auto& buffer) { return isFree(buffer) && buffer->capacity() >= capacity; });
  if (fits != buffers_.end()) return *fits;
  // An empty place first, then a free buffer that is too small, then the
  // oldest replaced.
  auto place = std::find(buffers_.begin(), buffers_.end(), nullptr);
  if (place == buffers_.end()) place = std::find_if(buffers_.begin(), buffers_.end(), isFree);
  if (place == buffers_.end()) {
    place = buffers_.begin() + static_cast<std::ptrdiff_t>(nextReplaced_);
    nextReplaced_ = (nextReplaced_ + 1) % buffers_.size();
  }
  // Let go of the old one before making the new, so the two are never
  // both held here.
  place->reset();
  *place = PostBuffer::forFilling(capacity);
  return *place;
}

}  // namespace FB
