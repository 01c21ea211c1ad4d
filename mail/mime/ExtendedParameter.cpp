#include "mail/mime/ExtendedParameter.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "mail/mime/CMimeCodeBase.h"
#include "platform/base/AsciiText.h"

namespace {

using base::hexValue;
using base::isLineBlank;

// "%XY" becomes byte XY; a "%" before anything else stays as it is.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

// charset'language'text: the charset, and the text after the second quote.
// Without two quotes the whole value is text in no named charset.
ExtendedParameter withCharset(std::string_view text) {
  const std::size_t first = text.find('\'');
  const std::size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
  if (second == std::string_view::npos) return {percentDecoded(text), ""};
  return {percentDecoded(text.substr(second + 1)), std::string(text.substr(0, first))};
}

struct Piece {
  std::string text;  // a quoted value without its quotes and backslashes
  bool starred = false;
};

// One parameter's raw value from `pos` (just after "="): a quoted string, or
// a token up to ";" or a blank.  `pos` moves past it.
std::string readValue(std::string_view v, std::size_t& pos) {
  while (pos < v.size() && isLineBlank(v[pos])) ++pos;
  std::string out;
  if (pos < v.size() && v[pos] == '"') {
    for (++pos; pos < v.size() && v[pos] != '"'; ++pos) {
      if (v[pos] == '\\' && pos + 1 < v.size()) ++pos;
      out += v[pos];
    }
    if (pos < v.size()) ++pos;  // the closing quote
    return out;
  }
  while (pos < v.size() && v[pos] != ';' && !isLineBlank(v[pos])) out += v[pos++];
  return out;
}

// Whether `attribute` is `name` followed by "*", "*N" or "*N*"; the piece
// number (-1 for the single form "name*") and whether it is starred.  A
// piece number is decimal digits only: "name*-1" is no piece at all.
bool matchExtended(std::string_view attribute, std::string_view name, int& number, bool& starred) {
  if (attribute.size() <= name.size() || !mime::equalsNoCase(attribute.substr(0, name.size()), name))
    return false;
  std::string_view rest = attribute.substr(name.size());
  if (rest.front() != '*') return false;
  rest.remove_prefix(1);
  if (rest.empty()) {
    number = -1;
    starred = true;
    return true;
  }
  starred = rest.back() == '*';
  if (starred) rest.remove_suffix(1);
  if (rest.empty() || rest.size() > 4) return false;
  if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  return error == std::errc() && end == rest.data() + rest.size();
}

}  // namespace

std::optional<ExtendedParameter> findExtendedParameter(std::string_view value, std::string_view name) {
  std::size_t pos = value.find(';');
  if (pos == std::string_view::npos || name.empty()) return std::nullopt;
  std::optional<std::string> single;
  std::map<int, Piece> pieces;
  while (pos < value.size()) {
    while (pos < value.size() && (value[pos] == ';' || isLineBlank(value[pos]))) ++pos;
    const std::size_t equals = value.find('=', pos);
    if (equals == std::string_view::npos) break;
    std::string_view attribute = value.substr(pos, equals - pos);
    while (!attribute.empty() && isLineBlank(attribute.back())) attribute.remove_suffix(1);
    pos = equals + 1;
    std::string raw = readValue(value, pos);
    int number = 0;
    bool starred = false;
    if (!matchExtended(attribute, name, number, starred)) continue;
    if (number < 0) {
      if (!single) single = std::move(raw);
    } else {
      pieces.try_emplace(number, Piece{std::move(raw), starred});
    }
  }
  if (single) return withCharset(*single);
  if (!pieces.count(0)) return std::nullopt;
  ExtendedParameter result;
  for (int n = 0; pieces.count(n); ++n) {
    const Piece& piece = pieces[n];
    if (!piece.starred) {
      result.bytes += piece.text;
    } else if (n == 0) {
      result = withCharset(piece.text);
    } else {
      result.bytes += percentDecoded(piece.text);
    }
  }
  return result;
}
