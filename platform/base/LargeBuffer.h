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

class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  static LargeBuffer allocate(std::size_t size);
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
  std::size_t mapped_ = 0;  // bytes mapped from the system; 0 for heap memory
};

}  // namespace base
