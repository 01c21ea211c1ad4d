#pragma once
// Mail as tools that save bare LF line ends write it: the text with every
// CR LF made LF.

#include <cstddef>
#include <string>

namespace qvtest {

inline std::string withLf(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

}  // namespace qvtest
