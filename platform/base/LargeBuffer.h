#pragma once
// Memory for large buffers that are filled again and again (upload blocks,
// the pieces of a checksum pass): not zeroed, and, from a couple of
// megabytes on, mapped straight from the system on a 2 MiB boundary with
// the advice to back it by huge pages.  The first touch of memory costs a
// page fault per page; with huge pages that is one fault per 2 MiB instead
// of 512, which matters most on a virtual machine, where a fault can cost
// more than copying the page.  Smaller sizes come from the heap.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace base {

// From kLargeSize on, memory is mapped as described above; below it, it
// comes from the heap.
inline constexpr std::size_t kLargeSize = std::size_t{2} << 20;

// `size` bytes (at least kLargeSize) mapped on a 2 MiB boundary, zeroed by
// the system; throws std::bad_alloc.  Give them back with unmapLarge.
std::uint8_t* mapLarge(std::size_t size);
void unmapLarge(std::uint8_t* data, std::size_t size) noexcept;

// For containers of large arrays that are written whole (pixel surfaces):
// the same memory, with the elements constructed as the container asks.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeSize) return std::allocator<T>().allocate(count);
    return reinterpret_cast<T*>(mapLarge(bytes));
  }
  void deallocate(T* data, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeSize) return std::allocator<T>().deallocate(data, count);
    unmapLarge(reinterpret_cast<std::uint8_t*>(data), bytes);
  }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  static LargeBuffer allocate(std::size_t size);
  // The same, holding zeros.  Mapped memory comes zeroed from the system
  // and costs nothing until a page is touched, so a large buffer of which
  // little is written is cheap, where filling it would fault in every page.
  static LargeBuffer allocateZeroed(std::size_t size);
  ~LargeBuffer();

  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release() noexcept;

  std::unique_ptr<std::uint8_t[]> heap_;  // a small buffer
  std::uint8_t* data_ = nullptr;          // heap_ or the mapping
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the size given to mapLarge; 0 for heap memory
};

}  // namespace base
