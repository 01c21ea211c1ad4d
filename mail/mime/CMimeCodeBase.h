#pragma once

// Transfer-encoding coders: the identity coder, the coder registry, and the
// 32-bit length rules every coder of the library follows.
//
// A coder is short-lived: set `input`, `inputLength` and `isEncoding`, size an
// output buffer with GetEncodedLength / GetDecodedLength, run it once.  Coders
// never allocate and never write more than the room they are given.
//
// Lengths are signed 32-bit.  Every length is computed in 64 bits first; an
// input whose encoded or decoded size would not fit in 32 bits is refused
// (the length operations and Encode/Decode give -1) rather than truncated.
// A null input or a negative inputLength counts as empty input.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/base/AsciiText.h"

namespace mime {

// The failure value of every length and count in the library.
inline constexpr std::int32_t kFailed = -1;

// `n` as a signed 32-bit length, or kFailed when it does not fit.
constexpr std::int32_t toLength(std::int64_t n) {
  return (n < 0 || n > INT32_MAX) ? kFailed : static_cast<std::int32_t>(n);
}

// ASCII case-insensitive equality (coding names, field names, parameter names).
using base::equalsNoCase;

}  // namespace mime

class CMimeCodeBase {
 public:
  using Factory = std::unique_ptr<CMimeCodeBase> (*)();

  CMimeCodeBase() = default;
  CMimeCodeBase(const char* in, std::int32_t length, bool encoding)
      : input(in), inputLength(length), isEncoding(encoding) {}
  CMimeCodeBase(const CMimeCodeBase&) = default;
  CMimeCodeBase& operator=(const CMimeCodeBase&) = default;
  virtual ~CMimeCodeBase() = default;

  // Upper bounds of what Encode / Decode write for the current input, or -1
  // when that size would exceed the 32-bit range.
  virtual std::int32_t GetEncodedLength() const;
  virtual std::int32_t GetDecodedLength() const;

  // Write the result into `out` (at most `room` bytes); give the byte count,
  // or -1 when the input is refused as too large.
  virtual std::int32_t Encode(char* out, std::int32_t room);
  virtual std::int32_t Decode(char* out, std::int32_t room);

  // The length and the run for the direction `isEncoding` selects.
  std::int32_t GetLength() const { return isEncoding ? GetEncodedLength() : GetDecodedLength(); }
  std::int32_t Run(char* out, std::int32_t room) {
    return isEncoding ? Encode(out, room) : Decode(out, room);
  }

  void SetInput(const char* in, std::int32_t length) {
    input = in;
    inputLength = length;
  }

  // Registry of "Content-Transfer-Encoding" names (compared without ASCII
  // letter case).  RegisterCodec removes every entry of that name, then adds
  // (name, factory) unless the factory is null, so null unregisters.
  static void RegisterCodec(std::string_view name, Factory factory);
  // A new coder for `name` (empty means "7bit"); the identity coder for any
  // name nobody registered.  Never null.
  static std::unique_ptr<CMimeCodeBase> CreateCodec(std::string_view name);

  const char* input = nullptr;  // borrowed, never owned
  std::int32_t inputLength = 0;
  bool isEncoding = true;

 protected:
  // The input length with a null input or a negative length counted as 0.
  std::int32_t InputSize() const { return (input && inputLength > 0) ? inputLength : 0; }
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(input); }
};
