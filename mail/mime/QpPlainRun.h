#pragma once

// The windowed loop of qp_kernels::decodePlainRun, shared by its portable
// and SSE2 forms, which differ only in how they find the "=" bytes of a
// window.  Only the kernel files include this.

#include <bit>
#include <cstring>

#include "mail/mime/QpKernels.h"

namespace qp_kernels::plain_run {

// The high digit of the escape "=" `first` `second`, or kNotHex when the
// three bytes are no escape: both must be hex digits.
inline unsigned escapeHigh(unsigned char first, unsigned char second) {
  return isHex(second) ? kHexValue[first] : kNotHex;
}

// Copies `count` bytes 16 at a time: up to kRunSlack bytes past them are
// read, and written as scratch.
inline void copyRun(char* out, const unsigned char* in, std::int64_t count) {
  for (std::int64_t k = 0; k < count; k += 16) std::memcpy(out + k, in + k, 16);
}

// The escapes of a window are found from one bit mask of its "=" bytes
// (EqualsMask: bit k set when p[k] is "=", for the kWindow bytes at p), so
// that moving from one escape to the next is a few bit operations, not a
// fresh scan that waits on the previous escape.  Runs are copied in blocks
// of 16 bytes; the bytes written past a run are overwritten by what follows,
// inside the room.
template <std::uint64_t (*EqualsMask)(const unsigned char*)>
inline std::int64_t decode(const unsigned char* in, std::int64_t n, std::int64_t i, char* out, std::int64_t room,
                           std::int64_t& written) {
  // An escape at the window's last byte reads two bytes past it; the read
  // of a run copy reaches further (kRunSlack).
  static_assert(kRunSlack >= 2);
  // The output position lives in a local: every byte stored through `out`
  // could otherwise change the caller's, and it would go through memory.
  std::int64_t o = written;
  while (runFits(n - i, room - o)) {
    std::uint64_t mask = EqualsMask(in + i);
    std::int64_t next = i;  // the first input byte not yet decoded
    while (mask) {
      const int at = std::countr_zero(mask);
      const std::int64_t equals = i + at;
      copyRun(out + o, in + next, equals - next);
      o += equals - next;
      const unsigned char first = in[equals + 1], second = in[equals + 2];
      const unsigned high = escapeHigh(first, second);
      const bool softBreak = first == '\r' && second == '\n';
      if (high == kNotHex && !softBreak) {
        written = o;
        return equals;
      }
      out[o] = static_cast<char>(high << 4 | (kHexValue[second] & 0x0F));
      o += high != kNotHex;
      next = equals + 3;
      // The two bytes after the "=" belong to it, even when one is an "=".
      mask &= ~(std::uint64_t{7} << at);
    }
    if (next < i + kWindow) {
      copyRun(out + o, in + next, i + kWindow - next);
      o += i + kWindow - next;
      next = i + kWindow;
    }
    i = next;
  }
  written = o;
  return i;
}

}  // namespace qp_kernels::plain_run
