/*
 * Every update, finish and reset goes to the SHA-1 member and then the MD5 member, and result
 * joins their current digests, MD5 first, into 36 bytes that a hand-written Base64 encoder turns
 * into text.
 */
#include "transfer/checksum/TQvxChecksum.h"

#include <algorithm>
#include <array>

namespace {

// 36 bytes make exactly twelve groups of three, hence no padding.
std::string base64Of36(const std::array<std::uint8_t, 36>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(48);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make one 24-bit group read as four 6-bit indices, top first: bytes 0x4D, 0x61,
    // 0x6E give group 0x4D616E and indices 19, 22, 5, 46, which is "TWFu".
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 0x3F]);
  }
  return text;
}

}  // namespace

std::uint64_t TQvxChecksum::update(const void* data, std::uint64_t size) {
  sha1_.update(data, size);
  md5_.update(data, size);
  return size;
}

int TQvxChecksum::finish() {
  sha1_.finish();
  md5_.finish();
  return 0;
}

void TQvxChecksum::reset() {
  sha1_.reset();
  md5_.reset();
}

std::string TQvxChecksum::result() const {
  std::array<std::uint8_t, 36> both;
  // The iterator returned marks byte 16, where the 20 SHA-1 bytes start, so they end exactly at
  // 36.
  const auto afterMd5 = std::copy(md5_.digest().begin(), md5_.digest().end(), both.begin());
  std::copy(sha1_.digest().begin(), sha1_.digest().end(), afterMd5);
  return base64Of36(both);
}
