/*
 * Serves LargeBuffer and LargeAllocator: sizes below kLargeSize come from the heap, larger ones
 * from an anonymous mapping aligned to 2 MiB. release frees whichever memory the buffer holds, and
 * moves hand both kinds over, leaving the source empty.
 */
#include "platform/base/LargeBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

namespace base {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

std::uint8_t* mapLarge(std::size_t size) {
  // Map a huge page more than needed, then give back what lies before the
  // first 2 MiB boundary and after the last page used.
  const std::size_t length = roundUp(size, kHugePage);
  // One extra huge page lets an aligned start always fit inside the mapping: for a 3 MiB request,
  // length is 4 MiB and 6 MiB are mapped.
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<std::uint8_t*>(raw);
  auto* aligned = reinterpret_cast<std::uint8_t*>(roundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
  if (aligned != start) munmap(start, static_cast<std::size_t>(aligned - start));
  // The head cut plus this tail always equals the extra page: a start 0.5 MiB past a boundary cuts
  // 1.5 MiB before and 0.5 MiB after; an aligned start cuts the whole 2 MiB after.
  const std::size_t tail = kHugePage - static_cast<std::size_t>(aligned - start);
  if (tail != 0) munmap(aligned + length, tail);
  // Advice only: without huge pages the memory works the same, page by page.
  madvise(aligned, length, MADV_HUGEPAGE);
  return aligned;
}

// Rounds the same way mapLarge did, so the size passed must be the one that was mapped.
void unmapLarge(std::uint8_t* data, std::size_t size) noexcept { munmap(data, roundUp(size, kHugePage)); }

LargeBuffer LargeBuffer::allocate(std::size_t size) {
  LargeBuffer buffer;
  buffer.size_ = size;
  if (size < kLargeSize) {
    // A zero size still gets one byte, so data() is never null after allocate.
    buffer.heap_ = std::make_unique_for_overwrite<std::uint8_t[]>(size == 0 ? 1 : size);
    buffer.data_ = buffer.heap_.get();
    return buffer;
  }
  buffer.data_ = mapLarge(size);
  buffer.mapped_ = size;
  return buffer;
}

LargeBuffer LargeBuffer::allocateZeroed(std::size_t size) {
  LargeBuffer buffer = allocate(size);
  // heap_ is set only below kLargeSize.
  if (buffer.heap_) std::fill_n(buffer.heap_.get(), size, std::uint8_t{0});
  return buffer;
}

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : heap_(std::move(other.heap_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    // The old memory is freed before this buffer takes over the other's.
    release();
    heap_ = std::move(other.heap_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void LargeBuffer::release() noexcept {
  // A nonzero mapped_ is what marks the memory as a mapping rather than heap.
  if (mapped_ != 0) unmapLarge(data_, mapped_);
  heap_.reset();
  data_ = nullptr;
  mapped_ = 0;
}

}  // namespace base
