#pragma once
// A copy of a large buffer that another thread reads next (a post body that
// the network thread sends).  An ordinary copy first reads each line of the
// destination into this core's cache, which costs most when the other core
// still holds it from reading the previous body; stores that go straight to
// memory skip that read and leave the caches to what runs here.

#include <cstddef>

namespace base {

// From this size on, streaming pays; below it, memcpy is as fast.
inline constexpr std::size_t kStreamingCopyMin = 256 * 1024;

// Copies `size` bytes; the two ranges must not overlap.  Every byte is in
// place for any thread once it returns.
void copyStreaming(void* destination, const void* source, std::size_t size) noexcept;

}  // namespace base
