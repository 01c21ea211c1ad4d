#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <tuple>

#include "transfer/checksum/TCRCBase.h"

// What MD5 and SHA-1 share around their compression functions: 64-byte
// blocks, a bit count kept as two 32-bit words (low word first), padding, the
// finish-once life of the digest and its lower-case hexadecimal form.

// The largest piece one BlockHashInput::update takes.  Its count is 32 bits
// wide, so longer updates are fed in pieces; a multiple of 64 keeps the
// pieces block-aligned.
inline constexpr std::uint64_t kMaxHashPiece = std::uint64_t{1} << 31;

// Calls feed(offset, count) over consecutive pieces of at most `maxPiece`
// bytes that together cover [0, size).  No call for size 0.
template <typename Feed>
void feedInPieces(std::uint64_t size, std::uint64_t maxPiece, Feed&& feed) {
  for (std::uint64_t offset = 0; offset < size;) {
    const std::uint64_t count = std::min(maxPiece, size - offset);
    feed(offset, count);
    offset += count;
  }
}

struct BlockHashInput {
  std::array<std::uint32_t, 2> bitCount{};
  std::array<std::uint8_t, 64> buffer{};

  // Whole blocks go to transform(pointer, blockCount) straight from the
  // caller's memory; only a partial block is copied into the buffer.
  template <typename Transform>
  void update(const std::uint8_t* data, std::uint32_t size, Transform&& transform) {
    if (size == 0) return;
    const std::uint32_t used = (bitCount[0] >> 3) & 63u;
    addToBitCount(size);
    if (used > 0) {
      const std::uint32_t take = std::min<std::uint32_t>(size, 64 - used);
      std::memcpy(buffer.data() + used, data, take);
      data += take;
      size -= take;
      if (used + take < 64) return;
      transform(buffer.data(), std::size_t{1});
    }
    if (size >= 64) {
      transform(data, std::size_t{size / 64});
      data += size & ~63u;
      size &= 63u;
    }
    if (size > 0) std::memcpy(buffer.data(), data, size);
  }

  // Feeds the padding: 0x80, zeros up to 56 modulo 64, then the bit count
  // as it was before padding, in `order`.
  template <typename Transform>
  void pad(std::endian order, Transform&& transform) {
    const std::uint64_t bits = (std::uint64_t{bitCount[1]} << 32) | bitCount[0];
    std::array<std::uint8_t, 72> tail{};
    tail[0] = 0x80;
    const std::uint32_t used = (bitCount[0] >> 3) & 63u;
    const std::uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; ++i) {
      const int at = order == std::endian::little ? i : 7 - i;
      tail[padLength + at] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    update(tail.data(), padLength + 8, transform);
  }

 private:
  void addToBitCount(std::uint32_t size) {
    const std::uint32_t lowBits = size << 3;
    bitCount[0] += lowBits;
    if (bitCount[0] < lowBits) ++bitCount[1];
    bitCount[1] += size >> 29;
  }
};

inline std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// The life both digests share.  `Algorithm` gives the state type and its
// initial value, the byte order of the bit count and of the digest words, and
// the compression function.
//
// `finish` takes effect once between resets: it stores the digest and wipes
// the context, so bytes fed after it never reach the digest.  `result` formats
// the digest as it stands and never finishes by itself.
template <typename Algorithm>
class BlockHashChecksum : public TCRCBase {
 public:
  using State = typename Algorithm::State;
  using Digest = std::array<std::uint8_t, 4 * std::tuple_size_v<State>>;

  std::uint64_t update(const void* data, std::uint64_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    feedInPieces(size, kMaxHashPiece, [&](std::uint64_t offset, std::uint64_t count) {
      input_.update(bytes + offset, static_cast<std::uint32_t>(count), transformer());
    });
    return size;
  }

  int finish() override {
    if (finished_) return 0;
    finished_ = true;
    input_.pad(Algorithm::kByteOrder, transformer());
    for (std::size_t i = 0; i < state_.size(); ++i) {
      for (int byte = 0; byte < 4; ++byte) {
        const int shift = Algorithm::kByteOrder == std::endian::little ? 8 * byte : 24 - 8 * byte;
        digest_[4 * i + byte] = static_cast<std::uint8_t>(state_[i] >> shift);
      }
    }
    state_ = {};
    input_ = {};
    return 0;
  }

  std::string result() const override { return lowerHex(digest_); }

  const Digest& digest() const { return digest_; }

 protected:
  // The context starts over; whether the digest survives is the caller's.
  void restart() {
    state_ = Algorithm::kInitialState;
    input_ = {};
    finished_ = false;
  }
  void clearDigest() { digest_ = {}; }

 private:
  auto transformer() {
    return [this](const std::uint8_t* blocks, std::size_t count) {
      Algorithm::transform(state_, blocks, count);
    };
  }

  State state_ = Algorithm::kInitialState;
  BlockHashInput input_;
  Digest digest_{};
  bool finished_ = false;
};
