#pragma once

// The inner loops of the quoted-printable coder, each in a portable form and
// an SSE2 form.  The SSE2 forms are the ones used wherever the compiler
// targets SSE2 (every x86-64 processor has it) and stand for the portable
// ones elsewhere.  The coder calls the dispatching entry points; tests call
// both forms directly and can force the portable one behind the coder.

#include <array>
#include <cstdint>

#include "platform/base/AsciiText.h"

namespace qp_kernels {

// The value of each byte as a hex digit in either letter case, or kNotHex:
// the decoder's state machine and its bulk loop read escapes alike.
inline constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> makeHexValues() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int value = base::hexValue(c);
    t[static_cast<std::size_t>(c)] = value < 0 ? kNotHex : static_cast<std::uint8_t>(value);
  }
  return t;
}
inline constexpr auto kHexValue = makeHexValues();

constexpr bool isHex(unsigned char c) { return kHexValue[c] != kNotHex; }

// The number of bytes among the `n` at `in` that are not ASCII letters or
// digits (the encoder's length bound counts them).  The SSE2 form reads 16
// bytes at a time, never past the end.
std::int64_t countOthers(const unsigned char* in, std::int64_t n);
std::int64_t countOthersPortable(const unsigned char* in, std::int64_t n);
std::int64_t countOthersSse2(const unsigned char* in, std::int64_t n);

// Bulk decoding of plain text: copies plain bytes and decodes whole escapes
// ("=" and two hex digits, either letter case) and the soft break "=" CR LF
// from in[i] on, a window of kWindow input bytes at a time, while the input
// holds a window and kRunSlack bytes more and the room holds a window and
// kRunSlack bytes more (runs are copied 16 bytes at a time: up to kRunSlack
// bytes past a run are written as scratch, inside the room, and read, inside
// the input).  Any other "=", and the last bytes, are left to the caller's
// byte-wise decoder.  Gives the new input position; `o` moves with the
// output.
inline constexpr std::int64_t kWindow = 64;
inline constexpr std::int64_t kRunSlack = 15;

// Whether decodePlainRun can take a window: callers skip the call otherwise.
constexpr bool runFits(std::int64_t inputLeft, std::int64_t roomLeft) {
  return inputLeft >= kWindow + kRunSlack && roomLeft >= kWindow + kRunSlack;
}

std::int64_t decodePlainRun(const unsigned char* in, std::int64_t n, std::int64_t i, char* out, std::int64_t room,
                            std::int64_t& o);
std::int64_t decodePlainRunPortable(const unsigned char* in, std::int64_t n, std::int64_t i, char* out,
                                    std::int64_t room, std::int64_t& o);
std::int64_t decodePlainRunSse2(const unsigned char* in, std::int64_t n, std::int64_t i, char* out, std::int64_t room,
                                std::int64_t& o);

// Test seam: while set, the dispatching entry points use the portable forms.
void forcePortable(bool on);

}  // namespace qp_kernels
