#include "transfer/upload/DeflateBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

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

bool deflateBuffer(std::int32_t level, std::string& block) {
  if (block.empty()) return false;
  DeflateStream s;
  if (deflateInit2(&s.z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  s.open = true;

  std::string out(block.size(), '\0');
  // zlib counts in 32-bit units; feed a larger block in pieces of at most
  // uInt's range, in one Z_FINISH run.
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();
  std::size_t in = 0, produced = 0;
  for (;;) {
    const std::size_t inPiece = std::min(kChunk, block.size() - in);
    const std::size_t outPiece = std::min(kChunk, out.size() - produced);
    s.z.next_in = reinterpret_cast<Bytef*>(block.data() + in);
    s.z.avail_in = static_cast<uInt>(inPiece);
    s.z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    s.z.avail_out = static_cast<uInt>(outPiece);
    const bool last = in + inPiece == block.size();
    const int rc = deflate(&s.z, last ? Z_FINISH : Z_NO_FLUSH);
    in += inPiece - s.z.avail_in;
    produced += outPiece - s.z.avail_out;
    if (rc == Z_STREAM_END) break;
    // The output is full before the stream ended: the block does not shrink.
    if (rc != Z_OK || produced == out.size()) return false;
  }
  if (produced >= block.size()) return false;
  out.resize(produced);
  block.swap(out);
  return true;
}
