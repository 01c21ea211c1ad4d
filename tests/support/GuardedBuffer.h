#pragma once
// Bytes placed so that they end exactly where an inaccessible page begins:
// a read or write one byte past them faults at once, in the plain build as
// well as under AddressSanitizer.  For the bounds of vectorised loops, which
// read and write whole blocks near the end of their buffers.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>

class GuardedBuffer {
 public:
  // Room for up to `capacity` bytes before the guard page.
  explicit GuardedBuffer(std::size_t capacity) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    usable_ = (capacity + page - 1) / page * page;
    size_ = usable_ + page;
    void* map = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
      ADD_FAILURE() << "mmap failed";
      return;
    }
    base_ = static_cast<char*>(map);
    if (::mprotect(base_ + usable_, page, PROT_NONE) != 0) ADD_FAILURE() << "mprotect failed";
  }
  ~GuardedBuffer() {
    if (base_) ::munmap(base_, size_);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // Copies `bytes` to end at the guard page and gives where they start.
  const char* place(std::string_view bytes) {
    char* at = end(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }
  // The last `n` writable bytes before the guard page.
  char* end(std::size_t n) { return base_ + usable_ - n; }

 private:
  char* base_ = nullptr;
  std::size_t usable_ = 0;
  std::size_t size_ = 0;
};
