#pragma once
// FB::URI: a URL split into its parts, with the query kept as ordered
// key/value pairs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace FB {

class URI {
 public:
  URI() = default;

  // Splits scheme://[login@]domain[:port]/path?query#fragment.  Query pairs
  // are URL-decoded here and encoded again by toString.
  static URI fromString(const std::string& text);
  std::string toString() const;

  // Appends one pair after those already there.
  void addQueryData(const std::string& key, const std::string& value);

  // Keeps letters, digits and !$'()*,-./_ ; writes a blank as "+" and every
  // other byte as "%" and two lower-case hex digits.
  static std::string urlEncode(const std::string& text);
  // Reverses urlEncode: "+" is a blank, "%" and two hex digits (either
  // case) a byte.  A "%" without two hex digits after it is kept as it is.
  static std::string urlDecode(const std::string& text);

  struct QueryPair {
    std::string key;
    std::string value;
    bool hasValue = true;  // false for a bare "key" without "="
  };

  std::string protocol;
  std::string login;
  std::string domain;
  std::uint16_t port = 0;
  std::string path;
  std::vector<QueryPair> query_data;
  std::string fragment;
};

}  // namespace FB
