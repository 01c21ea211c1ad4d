/*
 * Finds, tests and rewrites line breaks in mail text. CR LF always counts as a break, and a bare
 * LF counts too where the caller asks for it. findLineBreak locates the next break for a reader.
 * holdsBareLf and withCrLf detect and convert bare LFs, and unfolded strips folding breaks from
 * header values.
 */
#include "mail/mime/LineEnds.h"

#include <algorithm>
#include <cstring>

#include "platform/base/AsciiText.h"

namespace mime {

LineBreak findLineBreak(const char* text, std::int64_t from, std::int64_t n, bool bareLf) {
  // A null text, a negative start or an empty range all give the default LineBreak, whose size 0
  // means not found.
  if (!text || from < 0 || from >= n) return {};
  const auto span = static_cast<std::size_t>(n - from);
  if (!bareLf) {
    const void* at = memmem(text + from, span, "\r\n", 2);
    return at ? LineBreak{static_cast<const char*>(at) - text, 2} : LineBreak{};
  }
  const void* lf = std::memchr(text + from, '\n', span);
  if (!lf) return {};
  const std::int64_t at = static_cast<const char*>(lf) - text;
  // The CR joins the break only when it lies at or after `from`: for "a\r\n" with from 2 the
  // result is {2, 1}.
  if (at > from && text[at - 1] == '\r') return {at - 1, 2};
  return {at, 1};
}

bool holdsBareLf(std::string_view bytes) {
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at == 0 || bytes[at - 1] != '\r') return true;
  }
  return false;
}

std::string withCrLf(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 32);
  std::size_t from = 0;
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    out.append(bytes.substr(from, at - from));
    // A CR is added only where none already stands, so "a\nb\r\n" becomes "a\r\nb\r\n" with no
    // doubled CR.
    if (at == 0 || bytes[at - 1] != '\r') out += '\r';
    out += '\n';
    from = at + 1;
  }
  out.append(bytes.substr(from));
  return out;
}

std::string unfolded(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // lf is the index of the LF that ends a break starting at i, whether CR LF or bare LF; a lone
    // CR is no break.
    const std::size_t lf = value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n' ? i + 1
                           : value[i] == '\n'                                             ? i
                                                                                          : std::string_view::npos;
    // A break at the very end, or one followed by a non-blank, is copied unchanged.
    if (lf != std::string_view::npos && lf + 1 < value.size() && base::isSpaceOrTab(value[lf + 1])) {
      i = lf;  // the break goes; the blank after it stays
      continue;
    }
    out += value[i];
  }
  return out;
}

}  // namespace mime
