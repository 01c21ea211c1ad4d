#pragma once
// How the browser stand-in turns a stream request's post-header text into
// the header lines it sends, as a browser does with the text a plug-in
// hands it.

#include <string>
#include <vector>

namespace hostnet {

// The request header lines (without line ends) for a request's method and
// post-header text:
// - the text is split on line feeds; a carriage return before a line feed
//   and blank lines are dropped, so "\n" and "\r\n" line ends read alike and
//   a last line without a line end still counts;
// - "Content-Length" lines are dropped: the transport states the length of
//   the body it actually sends, and a second, possibly different, length
//   would make the request ambiguous;
// - a POST with empty post-header text is a form post: it gets
//   "Content-Type: application/x-www-form-urlencoded";
// - "Expect:" is always added, so no request waits for "100 Continue".
std::vector<std::string> requestHeaderLines(const std::string& method, const std::string& postHeaders);

}  // namespace hostnet
