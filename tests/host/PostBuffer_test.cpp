// The post buffer the binding hands the browser, and the browser's reading
// of it, checked against each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/browser/Browser.h"
#include "platform/fb/PostBufferPool.h"
#include "platform/fb/npapi/NpapiStream.h"

namespace {

// Empty header text yields the form content type and a Content-Length of 7, the body's size, then
// a blank line and the body.
TEST(PostBuffer, EmptyHeadersMakeAFormPost) {
  EXPECT_EQ(FB::Npapi::npapiPostBuffer("", "a=1&b=2"),
            "Content-type: application/x-www-form-urlencoded\nContent-Length: 7\n\na=1&b=2");
}

TEST(PostBuffer, HeadersWithoutALastLineEndGetOne) {
  // A missing last line end is added and an existing one kept, so exactly one blank line separates
  // headers from body.
  const struct {
    std::string headers;
    std::string expected;
  } table[] = {
      {"Content-Type: application/octet-stream\nContent-Length: 3",
       "Content-Type: application/octet-stream\nContent-Length: 3\n\nxyz"},
      {"Content-Type: application/octet-stream\n", "Content-Type: application/octet-stream\n\nxyz"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.headers);
    EXPECT_EQ(FB::Npapi::npapiPostBuffer(row.headers, "xyz"), row.expected);
  }
}

TEST(PostBuffer, BrowserReadsBackHeadersAndBinaryBody) {
  // 17 bytes with a NUL and blank-line sequences inside; the length is given because the literal
  // holds a NUL.
  const std::string body("\n\nbinary\0\r\n\r\nend", 17);
  qvhost::HttpRequest request;
  FB::PostBufferPool bodies;
  const std::string buffer =
      FB::Npapi::npapiPostBuffer("Content-Type: application/octet-stream\nContent-Length: 17", body);
  // The split must end the headers at the first blank line and leave the body's own line breaks
  // untouched.
  qvhost::splitPostBuffer(buffer, request, bodies);
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers[0], std::make_pair(std::string("Content-Type"), std::string("application/octet-stream")));
  EXPECT_EQ(request.headers[1], std::make_pair(std::string("Content-Length"), std::string("17")));
  EXPECT_EQ(request.body->body(), body);
}

// A block read into a buffer made for filling gets its header lines in the
// room in front: the same bytes as the copying form, body unmoved.
TEST(PostBuffer, HeadersWrittenInFrontEqualTheCopyingForm) {
  const std::string body("\0block\r\n\n", 9);
  const std::string headers = "Content-Type: application/octet-stream\nContent-Length: 9";
  FB::PostBufferPool pool;
  // A pool buffer is filled and sized first; withPrefix then places the header text in front of
  // the body.
  const auto buffer = pool.take(body.size());
  std::copy(body.begin(), body.end(), buffer->fill());
  buffer->setSize(body.size());
  const auto whole = buffer->withPrefix(FB::Npapi::npapiPostHeaderText(headers, body.size()));
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, FB::Npapi::npapiPostBuffer(headers, body));
  qvhost::HttpRequest request;
  qvhost::splitPostBuffer(*whole, request, pool);
  EXPECT_EQ(request.body->body(), body);
}

TEST(PostBuffer, BufferWithoutHeadersIsAllBody) {
  // No header lines, a first line without a colon, and the empty buffer: each is taken as body
  // only.
  const std::string table[] = {"a=1", "not a header line\n\nbody", ""};
  for (const auto& buffer : table) {
    SCOPED_TRACE(buffer);
    qvhost::HttpRequest request;
    FB::PostBufferPool bodies;
    qvhost::splitPostBuffer(buffer, request, bodies);
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.body->body(), buffer);
  }
}

}  // namespace
