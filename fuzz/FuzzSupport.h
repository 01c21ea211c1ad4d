#pragma once
// What every fuzz target shares: the libFuzzer entry point's declaration, a
// check that ends the run like a crash (so that libFuzzer keeps the input
// and the replay test fails), and a reader that takes option bytes off the
// front of an input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) qvfuzz::checkFailed(#condition, __FILE__, __LINE__);                    \
  } while (false)

namespace qvfuzz {

[[noreturn]] inline void checkFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::abort();
}

// An input read from the front: option bytes first, then the payload.
// Past the end every option byte reads 0, so short inputs still run.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // One of `n` choices.
  std::size_t choose(std::size_t n) { return byte() % n; }
  // Everything not read yet.
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// A split point inside `text`, spread over its length by `b`.
inline std::size_t splitPoint(std::string_view text, std::uint8_t b) { return text.size() * b / 255; }

}  // namespace qvfuzz
