/*
 * Builds the index in one scan: each LF followed by "--" yields an entry for the line's token
 * without trailing blanks, plus a close entry when that token ends in "--". Entries are then
 * sorted by boundary, so Find narrows by binary search to one boundary's entries and then by
 * position.
 */
#include "mail/mime/DelimiterIndex.h"

#include <algorithm>

#include "mail/mime/DelimiterScan.h"
#include "mail/mime/LineEnds.h"
#include "platform/base/AsciiText.h"

namespace mime {

namespace {

// Where text[from, end) ends without the blanks at its end.
std::int64_t withoutTrailingBlanks(const char* text, std::int64_t from, std::int64_t end) {
  while (end > from && base::isSpaceOrTab(text[end - 1])) --end;
  return end;
}

}  // namespace

DelimiterIndex::DelimiterIndex(const char* text, std::int32_t n) : text_(text), n_(n) {
  if (!text || n < 3) return;
  for (std::int64_t from = 0;;) {
    const std::int64_t lf = findDashLine(text, from, n);
    if (lf < 0) break;
    from = lf + 1;
    const std::int64_t start = lf + 1;
    const LineBreak ending = findLineBreak(text, start + 2, n, true);
    const std::int64_t end = ending.found() ? ending.at : n;
    const std::int64_t tokenEnd = withoutTrailingBlanks(text, start + 2, end);
    const auto length = static_cast<std::int32_t>(tokenEnd - start - 2);
    // A bare "--" line names no boundary.
    if (length == 0) continue;
    entries_.push_back({static_cast<std::int32_t>(start), length, static_cast<std::int32_t>(end), false});
    // "--X--" closes X, and opens a part whose boundary is "X--".
    if (length > 2 && text[tokenEnd - 1] == '-' && text[tokenEnd - 2] == '-') {
      const std::int64_t closeEnd = withoutTrailingBlanks(text, start + 2, tokenEnd - 2);
      // Needs a non-blank X before the final "--": "-- --" keeps only its open entry.
      if (closeEnd > start + 2)
        entries_.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(closeEnd - start - 2),
                            static_cast<std::int32_t>(end), true});
    }
  }
  // Stable, so each boundary's entries stay in text order, which the search by start below relies
  // on.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [this](const Entry& a, const Entry& b) { return BoundaryOf(a) < BoundaryOf(b); });
}

std::optional<DelimiterIndex::Line> DelimiterIndex::Find(std::string_view boundary, std::int64_t from,
                                                         std::int64_t end) const {
  // Lines are indexed without their trailing blanks; a boundary written
  // with some (which RFC 2046 forbids) still finds its lines.
  while (!boundary.empty() && base::isSpaceOrTab(boundary.back())) boundary.remove_suffix(1);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), boundary,
                             [this](const Entry& e, std::string_view b) { return BoundaryOf(e) < b; });
  const auto last = std::upper_bound(it, entries_.end(), boundary,
                                     [this](std::string_view b, const Entry& e) { return b < BoundaryOf(e); });
  // Among one boundary's entries, in text order, the first starting at or after from; later ones
  // end later still, so only this one is checked against end.
  it = std::lower_bound(it, last, from, [](const Entry& e, std::int64_t at) { return e.start < at; });
  if (it == last || it->end > end) return std::nullopt;
  const std::int64_t start = it->start;
  // Example: in "a\r\n--X" start is 3 and breakAt is 1, the CR; after a lone LF breakAt is start -
  // 1.
  const bool afterCr = start >= 2 && text_[start - 2] == '\r';
  const LineBreak ending = it->end < n_ ? findLineBreak(text_, it->end, n_, true) : LineBreak{};
  return Line{afterCr ? start - 2 : start - 1, start, it->end, ending.found() ? ending.at + ending.size : -1,
              it->close};
}

}  // namespace mime
