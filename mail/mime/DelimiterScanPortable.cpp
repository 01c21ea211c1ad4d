/*
 * Finds the next LF followed by "--" with memchr, stepping past each LF that lacks them.
 */
#include <cstring>

#include "mail/mime/DelimiterScan.h"

namespace mime {

std::int64_t findDashLinePortable(const char* text, std::int64_t from, std::int64_t n) {
  for (std::int64_t at = from; n - at >= 3;) {
    // Searches only below n - 2, so any LF found has both following bytes below n.
    const void* lf = std::memchr(text + at, '\n', static_cast<std::size_t>(n - 2 - at));
    if (!lf) return -1;
    at = static_cast<const char*>(lf) - text;
    if (text[at + 1] == '-' && text[at + 2] == '-') return at;
    ++at;
  }
  return -1;
}

#if !defined(__SSE2__)
// Without SSE2, the SSE2 form is the portable one.
std::int64_t findDashLineSse2(const char* text, std::int64_t from, std::int64_t n) {
  return findDashLinePortable(text, from, n);
}
#endif

}  // namespace mime
