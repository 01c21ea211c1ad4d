#pragma once

// Line ends of mail text.  Mail travels with CR LF; a message saved by a
// Unix program ends its lines in LF alone, and one mended by such a program
// mixes the two.  The loader reads a bare LF as a line end wherever it
// stands, and the values and text contents of such lines become CR LF
// text, except inside signed parts, whose bytes are kept as they came for
// the signature's check.

#include <cstdint>
#include <string>
#include <string_view>

namespace mime {

// How one load reads line ends.
struct LineMode {
  bool bareLf = false;  // an LF alone ends a line, as CR LF does
  bool toCrLf = false;  // loaded values and contents get CR LF for a bare LF
};

// Where a line break starts and how many bytes it takes (0: none).
struct LineBreak {
  std::int64_t at = -1;
  int size = 0;
  bool found() const { return size > 0; }
};

// The first line break lying wholly inside [from, n): CR LF, or with
// `bareLf` also an LF alone (with the CR before it, when that stands at or
// after `from`).
LineBreak findLineBreak(const char* text, std::int64_t from, std::int64_t n, bool bareLf);

// Whether `bytes` holds an LF that no CR precedes.
bool holdsBareLf(std::string_view bytes);

// `bytes` with a CR put before every LF that no CR precedes.
std::string withCrLf(std::string_view bytes);

// A header value unfolded (RFC 5322 2.2.3): each line break that a blank
// follows is removed and the blank kept.  Other bytes stay as they are.
std::string unfolded(std::string_view value);

}  // namespace mime
