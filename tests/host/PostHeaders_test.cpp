/*
 * Checks the header lines sent with a request, built from the plug-in's header text and the
 * method.
 */
#include "host/net/PostHeaders.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Content-Length is dropped whatever its case or spacing, empty and whitespace-only lines vanish,
// a value merely mentioning it stays, and Expect: ends every list.
TEST(RequestHeaderLines, SplitsDropsLengthAndAddsFormType) {
  const struct {
    const char* method;
    const char* text;
    Lines expected;
  } cases[] = {
      {"POST", "", {"Content-Type: application/x-www-form-urlencoded", "Expect:"}},
      {"GET", "", {"Expect:"}},
      {"POST",
       "Content-Type: application/octet-stream\nContent-Length: 12",
       {"Content-Type: application/octet-stream", "Expect:"}},
      {"POST", "Content-Type: application/octet-stream\r\n", {"Content-Type: application/octet-stream", "Expect:"}},
      {"POST", "A: 1\r\n\r\nB: 2\n  \ncontent-LENGTH : 3\n", {"A: 1", "B: 2", "Expect:"}},
      {"POST", "X-Length-Note: Content-Length: 4", {"X-Length-Note: Content-Length: 4", "Expect:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hostnet::requestHeaderLines(c.method, c.text), c.expected);
  }
}

}  // namespace
