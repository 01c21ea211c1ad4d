#pragma once

// The lines of a message text that may be delimiter lines of its multipart
// parts, found in one pass over the text: every part, however deeply
// nested, then finds its own delimiters by looking them up instead of
// reading the rest of the text again, so loading stays linear in the text.
//
// A delimiter line follows a line break (CR LF, or an LF alone wherever it
// stands: mail saved by Unix programs, or mended by one, mixes the two) and
// is, as a whole, "--" and the boundary
// (an open delimiter) or "--", the boundary and "--" (the close delimiter),
// blanks at its end allowed.  Matching the whole line keeps apart
// boundaries of which one begins with the other ("X" and "XAA"): a line of
// the one is never taken for a line of the other.
//
// The index holds views into the text, which must outlive it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mime {

class DelimiterIndex {
 public:
  struct Line {
    std::int64_t breakAt;  // the line break before "--" (its CR, or an LF alone)
    std::int64_t start;    // the first "-"
    std::int64_t end;      // where the line's own line break starts (the text's end without one)
    std::int64_t next;     // just after that line break; -1 when the text ends on this line
    bool close;
  };

  // Lengths are the library's 32-bit ones.
  DelimiterIndex(const char* text, std::int32_t n);

  // The first delimiter line of `boundary` that starts at or after `from`
  // and ends by `end`; nothing when there is none.
  std::optional<Line> Find(std::string_view boundary, std::int64_t from, std::int64_t end) const;

 private:
  // One possible delimiter line, kept small: crafted text can hold a
  // candidate every few bytes.
  struct Entry {
    std::int32_t start;   // the first "-"
    std::int32_t length;  // of the boundary it names, after the "--"
    std::int32_t end;     // where the line's own line break starts
    bool close;
  };
  std::string_view BoundaryOf(const Entry& e) const {
    return {text_ + e.start + 2, static_cast<std::size_t>(e.length)};
  }

  const char* text_;
  std::int32_t n_;
  std::vector<Entry> entries_;  // by boundary, then by position
};

}  // namespace mime
