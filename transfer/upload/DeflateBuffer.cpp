#include "transfer/upload/DeflateBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

// Ends the stream however the compression went.
struct DeflateStream {
  z_stream z{};
  bool open = false;
  ~DeflateStream() {
    if (open) deflateEnd(&z);
  }
};

}  // namespace

std::optional<std::size_t> deflateBuffer(std::int32_t level, std::span<const std::uint8_t> block,
                                         std::span<std::uint8_t> out) {
  if (block.empty()) return std::nullopt;
  DeflateStream s;
  if (deflateInit2(&s.z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  s.open = true;

  // zlib counts in 32-bit units; feed a larger block in pieces of at most
  // uInt's range, in one Z_FINISH run.
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();
  const std::size_t room = std::min(out.size(), block.size());
  std::size_t in = 0, produced = 0;
  for (;;) {
    const std::size_t inPiece = std::min(kChunk, block.size() - in);
    const std::size_t outPiece = std::min(kChunk, room - produced);
    // zlib takes a non-const input pointer but never writes through it.
    s.z.next_in = const_cast<Bytef*>(block.data() + in);
    s.z.avail_in = static_cast<uInt>(inPiece);
    s.z.next_out = out.data() + produced;
    s.z.avail_out = static_cast<uInt>(outPiece);
    const bool last = in + inPiece == block.size();
    const int rc = deflate(&s.z, last ? Z_FINISH : Z_NO_FLUSH);
    in += inPiece - s.z.avail_in;
    produced += outPiece - s.z.avail_out;
    if (rc == Z_STREAM_END) break;
    // The output is full before the stream ended: the block does not shrink.
    if (rc != Z_OK || produced == room) return std::nullopt;
  }
  if (produced >= block.size()) return std::nullopt;
  return produced;
}

bool deflateBlock(std::int32_t level, const FB::PostBuffer& raw, FB::PostBuffer& out) {
  const std::string_view bytes = raw.body();
  const auto length = deflateBuffer(level, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                    std::span(out.fill(), bytes.size()));
  if (!length) return false;
  out.setSize(*length);
  return true;
}
