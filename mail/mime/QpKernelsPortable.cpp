/*
 * Portable kernels for quoted-printable: a byte-wise count of bytes that are not letters or
 * digits, and the shared windowed decoder, fed a mask of each window's "=" bytes built by a scalar
 * loop.
 */
#include "mail/mime/MimeChar.h"
#include "mail/mime/QpKernels.h"
#include "mail/mime/QpPlainRun.h"

namespace qp_kernels {
namespace {

std::uint64_t equalsMask(const unsigned char* p) {
  std::uint64_t mask = 0;
  // kWindow is 64, so each byte of the window gets its own bit of the 64-bit mask.
  for (int k = 0; k < kWindow; ++k) mask |= static_cast<std::uint64_t>(p[k] == '=') << k;
  return mask;
}

}  // namespace

std::int64_t countOthersPortable(const unsigned char* in, std::int64_t n) {
  std::int64_t others = 0;
  for (std::int64_t i = 0; i < n; ++i) others += !mime::isAlnum(in[i]);
  return others;
}

std::int64_t decodePlainRunPortable(const unsigned char* in, std::int64_t n, std::int64_t i, char* out,
                                    std::int64_t room, std::int64_t& o) {
  return plain_run::decode<equalsMask>(in, n, i, out, room, o);
}

}  // namespace qp_kernels
