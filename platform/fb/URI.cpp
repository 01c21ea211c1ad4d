/*
 * Parses URL text by cutting pieces off its end. The fragment starts at the first '#' and the
 * query at the first '?'. When "://" is present, the text is then split into protocol, login,
 * domain and port, and what remains becomes the path. Query items are split on '&' and URL-decoded
 * into ordered pairs. toString rebuilds the text and encodes each key and value again, so a round
 * trip keeps the pairs but may change how the query is spelt.
 */
#include "platform/fb/URI.h"

#include <cstring>

#include "platform/base/AsciiText.h"

namespace FB {

namespace {

bool keptByUrlEncode(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c != 0 && std::strchr("!$'()*,-./_", c) != nullptr);
}

// For example, "a=1&b" gives the pairs (a, "1", with value) and (b, "", without value).
void parseQuery(const std::string& query, std::vector<URI::QueryPair>& out) {
  std::size_t start = 0;
  // Using <= lets the piece after the last '&' be read. Empty items, from "&&" or a trailing '&',
  // produce no pair.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    if (!item.empty()) {
      const std::size_t eq = item.find('=');
      if (eq == std::string::npos)
        out.push_back({URI::urlDecode(item), "", false});
      else
        out.push_back({URI::urlDecode(item.substr(0, eq)), URI::urlDecode(item.substr(eq + 1)), true});
    }
    // After the last item, end equals the size, so start becomes size + 1 and the loop stops.
    start = end + 1;
  }
}

}  // namespace

std::string URI::urlEncode(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Reserves the worst case, where every byte becomes three.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (keptByUrlEncode(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // Writes the high nibble, then the low one; for example '&' becomes "%26".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string URI::urlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && base::hexValue(text[i + 1]) >= 0 &&
               base::hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(base::hexValue(text[i + 1]) * 16 + base::hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

URI URI::fromString(const std::string& text) {
  URI uri;
  std::string rest = text;
  // The first '#' wins, so a '?' after it stays in the fragment rather than starting a query.
  if (const std::size_t hash = rest.find('#'); hash != std::string::npos) {
    uri.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string::npos) {
    parseQuery(rest.substr(q + 1), uri.query_data);
    rest.resize(q);
  }
  // Without "://", the whole remainder is the path, and protocol, login, domain and port stay
  // empty.
  if (const std::size_t scheme = rest.find("://"); scheme != std::string::npos) {
    uri.protocol = rest.substr(0, scheme);
    rest.erase(0, scheme + 3);
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash);
    // The last '@' ends the login, so a login that contains '@' is kept whole.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
      uri.login = authority.substr(0, at);
      authority.erase(0, at + 1);
    }
    const std::size_t colon = authority.rfind(':');
    // A ']' after the colon means the colon sits inside a bracketed address. So "[::1]" keeps its
    // colons, while "[::1]:8080" gives port 8080.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
      const std::string port = authority.substr(colon + 1);
      unsigned long n = 0;
      // Five digits at most keeps stoul in range. A value over 65535, or text that is not digits,
      // stays in the domain; for example "host:99999" keeps port 0.
      bool digits = !port.empty() && port.size() <= 5;
      for (const char c : port) digits = digits && c >= '0' && c <= '9';
      if (digits) n = std::stoul(port);
      if (digits && n <= 65535) {
        uri.port = static_cast<std::uint16_t>(n);
        authority.resize(colon);
      }
    }
    uri.domain = authority;
  }
  uri.path = rest;
  return uri;
}

void URI::addQueryData(const std::string& key, const std::string& value) {
  query_data.push_back({key, value, true});
}

std::string URI::toString() const {
  std::string out;
  if (!protocol.empty()) {
    out += protocol + "://";
    if (!login.empty()) out += login + "@";
    out += domain;
    // Port 0 counts as no port, so an explicit ":0" is not written back.
    if (port != 0) out += ":" + std::to_string(port);
  }
  out += path;
  for (std::size_t i = 0; i < query_data.size(); ++i) {
    out += i == 0 ? '?' : '&';
    out += urlEncode(query_data[i].key);
    if (query_data[i].hasValue) out += "=" + urlEncode(query_data[i].value);
  }
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

}  // namespace FB
