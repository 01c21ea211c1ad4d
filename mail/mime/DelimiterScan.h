#pragma once

// The scan behind the delimiter index: the lines of a message text that
// start with "--" after an LF.  It reads the whole text of every multipart
// message before a part is read, so it has a portable form and an SSE2 form
// (every x86-64 processor has SSE2); the SSE2 form is the one used wherever
// the compiler targets SSE2 and stands for the portable one elsewhere.
// Tests call both forms directly.

#include <cstdint>

namespace mime {

// The first position p at or after `from` where text[p] is an LF and
// text[p + 1] and text[p + 2] are "-", all three below `n`; -1 when there
// is none.  Never reads outside [from, n).
std::int64_t findDashLinePortable(const char* text, std::int64_t from, std::int64_t n);
std::int64_t findDashLineSse2(const char* text, std::int64_t from, std::int64_t n);

inline std::int64_t findDashLine(const char* text, std::int64_t from, std::int64_t n) {
  return findDashLineSse2(text, from, n);
}

}  // namespace mime
