#include "platform/fb/PostBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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
}

std::optional<std::string_view> PostBuffer::withPrefix(std::string_view prefix) {
  if (!raw_.data() || prefix.size() > kHeaderRoom) return std::nullopt;
  char* start = reinterpret_cast<char*>(raw_.data()) + kHeaderRoom - prefix.size();
  std::copy(prefix.begin(), prefix.end(), start);
  return std::string_view(start, prefix.size() + size_);
}

}  // namespace FB
