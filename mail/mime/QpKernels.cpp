#include "mail/mime/QpKernels.h"

#include <atomic>

// The dispatching entry points; each form lives in a file of its own
// (QpKernelsPortable.cpp, QpKernelsSse2.cpp).
namespace qp_kernels {
namespace {

std::atomic<bool> g_forcePortable{false};

// Read in this file, without a call across the library's exported entry
// points, which position-independent code would cost.
bool portable() { return g_forcePortable.load(std::memory_order_relaxed); }

}  // namespace

void forcePortable(bool on) { g_forcePortable.store(on, std::memory_order_relaxed); }

std::int64_t countOthers(const unsigned char* in, std::int64_t n) {
  return portable() ? countOthersPortable(in, n) : countOthersSse2(in, n);
}

std::int64_t decodePlainRun(const unsigned char* in, std::int64_t n, std::int64_t i, char* out, std::int64_t room,
                            std::int64_t& o) {
  return portable() ? decodePlainRunPortable(in, n, i, out, room, o) : decodePlainRunSse2(in, n, i, out, room, o);
}

#if !defined(__SSE2__)
// Without SSE2, the SSE2 forms are the portable ones.
std::int64_t countOthersSse2(const unsigned char* in, std::int64_t n) { return countOthersPortable(in, n); }
std::int64_t decodePlainRunSse2(const unsigned char* in, std::int64_t n, std::int64_t i, char* out, std::int64_t room,
                                std::int64_t& o) {
  return decodePlainRunPortable(in, n, i, out, room, o);
}
#endif

}  // namespace qp_kernels
