#include "mail/mime/DelimiterIndex.h"

#include <algorithm>
#include <cstring>

#include "mail/mime/LineEnds.h"

namespace mime {

DelimiterIndex::DelimiterIndex(const char* text, std::int64_t n, bool bareLf) {
  if (!text || n < 3) return;
  for (std::int64_t from = 0; from + 3 <= n;) {
    const void* hit = memmem(text + from, static_cast<std::size_t>(n - from), "\n--", 3);
    if (!hit) break;
    const std::int64_t lf = static_cast<const char*>(hit) - text;
    from = lf + 1;
    const bool afterCr = lf > 0 && text[lf - 1] == '\r';
    if (!afterCr && !bareLf) continue;
    const std::int64_t start = lf + 1;
    const LineBreak ending = findLineBreak(text, start + 2, n, bareLf);
    const std::int64_t end = ending.found() ? ending.at : n;
    std::string_view token(text + start + 2, static_cast<std::size_t>(end - start - 2));
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
    if (token.empty()) continue;
    const Line line{afterCr ? lf - 1 : lf, start, end, ending.found() ? ending.at + ending.size : -1, false};
    entries_.push_back({token, line});
    // "--X--" closes X, and opens a part whose boundary is "X--".
    if (token.size() > 2 && token.ends_with("--")) {
      Line close = line;
      close.close = true;
      entries_.push_back({token.substr(0, token.size() - 2), close});
    }
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.boundary < b.boundary; });
}

const DelimiterIndex::Line* DelimiterIndex::Find(std::string_view boundary, std::int64_t from,
                                                 std::int64_t end) const {
  const auto byBoundary = [](const Entry& e, std::string_view b) { return e.boundary < b; };
  auto it = std::lower_bound(entries_.begin(), entries_.end(), boundary, byBoundary);
  const auto last = std::upper_bound(it, entries_.end(), boundary,
                                     [](std::string_view b, const Entry& e) { return b < e.boundary; });
  it = std::lower_bound(it, last, from, [](const Entry& e, std::int64_t at) { return e.line.start < at; });
  if (it == last || it->line.end > end) return nullptr;
  return &it->line;
}

}  // namespace mime
