#include "mail/mime/Base64Groups.h"

#include <atomic>

// The entry points choose a form once per call; each form lives in a file of
// its own (Base64GroupsScalar.cpp, Base64GroupsAvx2.cpp).
namespace base64groups {
namespace {

// Asked once, as the library loads; a call before that (another library's
// start-up code) finds false and takes the scalar forms, which give the same.
const bool g_avx2 = forms::cpuHasAvx2();
std::atomic<bool> g_forcePortable{false};

// Read in this file, without a call across the library's exported entry
// points, which position-independent code would cost on every line.
bool wide() { return g_avx2 && !g_forcePortable.load(std::memory_order_relaxed); }

}  // namespace

namespace forms {

void forcePortable(bool on) { g_forcePortable.store(on, std::memory_order_relaxed); }

#if !defined(__x86_64__) && !defined(__i386__)
// Without the x86 instructions, the wide forms are the scalar ones.
void encodeAvx2(const std::uint8_t* in, std::size_t groups, char* out) { encodeScalar(in, groups, out); }
std::size_t decodeAvx2(const std::uint8_t* in, std::size_t n, char* out) { return decodeScalar(in, n, out); }
bool cpuHasAvx2() { return false; }
#endif

}  // namespace forms

void encode(const std::uint8_t* in, std::size_t groups, char* out) {
  if (wide()) {
    forms::encodeAvx2(in, groups, out);
  } else {
    forms::encodeScalar(in, groups, out);
  }
}

std::size_t decode(const std::uint8_t* in, std::size_t n, char* out) {
  return wide() ? forms::decodeAvx2(in, n, out) : forms::decodeScalar(in, n, out);
}

}  // namespace base64groups
