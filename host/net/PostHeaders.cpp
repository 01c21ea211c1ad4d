/*
 * Splits a request's post-header text into the header lines the transfer sends, dropping blank
 * lines and any Content-Length line, then adds the defaults.
 */
#include "host/net/PostHeaders.h"

#include <algorithm>
#include <string_view>

#include "platform/base/AsciiText.h"

namespace hostnet {

namespace {

bool isContentLength(std::string_view line) {
  constexpr std::string_view name = "content-length";
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view key = line.substr(0, colon);
  while (!key.empty() && base::isSpaceOrTab(key.back())) key.remove_suffix(1);
  return base::equalsNoCase(key, name);
}

bool isBlank(std::string_view line) { return std::all_of(line.begin(), line.end(), base::isSpaceOrTab<char>); }

}  // namespace

std::vector<std::string> requestHeaderLines(const std::string& method, const std::string& postHeaders) {
  std::vector<std::string> lines;
  std::string_view rest = postHeaders;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // For "A: 1\r\nB: 2", the first turn takes "A: 1" followed by its carriage return, and the
    // second takes "B: 2" and leaves rest empty.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (isBlank(line) || isContentLength(line)) continue;
    lines.emplace_back(line);
  }
  // Text made only of blank lines is not empty, so it gets no form Content-Type.
  if (method == "POST" && postHeaders.empty()) lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
  lines.emplace_back("Expect:");
  return lines;
}

}  // namespace hostnet
