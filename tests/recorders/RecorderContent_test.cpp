/*
 * Checks ResultContentBase64, which reads a file and returns its Base64 text with CR LF after each
 * complete 76-character line of the whole 3-byte groups and the padded remainder appended last,
 * plus AnsiRoundTrip's handling of surrogates.
 */
#include "modules/recorders/RecorderContent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/utf.h"
#include "tests/recorders/RecorderTestSupport.h"
#include "tests/support/Oracle.h"

namespace {

class ResultContent : public ::testing::Test {
 protected:
  // The bytes follow a fixed pattern, i * 7 + i / 251 truncated to a char, so every run writes the
  // same file; bytes_ keeps a copy for the Python oracle.
  std::u16string write(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    const std::string path = folder_.path() + "/result.bin";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    bytes_ = bytes;
    return base::utf8ToWide(path);
  }
  std::string bytes_;
  qvtest::PrivateTempFolder folder_;
};

TEST_F(ResultContent, LinesFollowTheSizesOfTheFile) {
  const struct {
    std::size_t size;
    std::size_t length;
    std::size_t breaks;
    const char* end;
  } cases[] = {{100, 138, 1, "="}, {57, 78, 1, "\r\n"}, {58, 82, 1, "=="}, {3, 4, 0, ""}, {0, 0, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string text = recorders::ResultContentBase64(write(c.size));
    EXPECT_EQ(text.size(), c.length);
    std::size_t breaks = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++breaks;
    EXPECT_EQ(breaks, c.breaks);
    EXPECT_TRUE(text.ends_with(c.end));
    if (c.breaks) {
      EXPECT_EQ(text.find("\r\n"), 76u);
    }
  }
}

// Python's base64 of the bytes, laid out by the rule independently: CR LF
// after each full line of the complete groups, then the padded rest.
TEST_F(ResultContent, MatchesPythonsBase64AcrossReadBlocks) {
  // 58368 bytes are exactly 1024 lines of 57 bytes, and 58369 adds a single leftover byte.
  for (const std::size_t size : {114u, 58368u, 58369u, 200000u}) {
    SCOPED_TRACE(size);
    const std::string text = recorders::ResultContentBase64(write(size));
    const auto expected = qvtest::python(
        "g=len(data)//3*3\n"
        "body=base64.b64encode(data[:g])\n"
        "lines=[body[i:i+76] for i in range(0,len(body),76)]\n"
        "full=[l for l in lines if len(l)==76]\n"
        "part=b''.join(l for l in lines if len(l)<76)\n"
        "out=b''.join(l+b'\\r\\n' for l in full)+part+base64.b64encode(data[g:])",
        bytes_);
    ASSERT_TRUE(expected);
    EXPECT_EQ(text, *expected);
  }
}

// Both a missing file and a folder give empty text.
TEST_F(ResultContent, AFileThatCannotBeReadGivesNothing) {
  EXPECT_EQ(recorders::ResultContentBase64(base::utf8ToWide(folder_.path() + "/missing")), "");
  EXPECT_EQ(recorders::ResultContentBase64(base::utf8ToWide(folder_.path())), "");
}

TEST(AnsiRoundTrip, OnlyUnpairedSurrogatesAreReplaced) {
  EXPECT_EQ(recorders::AnsiRoundTrip(u"/tmp/Vdo1A.avi"), u"/tmp/Vdo1A.avi");
  EXPECT_EQ(recorders::AnsiRoundTrip(u"caf\u00e9 \U0001F600"), u"caf\u00e9 \U0001F600");
  // A lone high and a lone low surrogate each become '?'.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(recorders::AnsiRoundTrip(lone), u"a?b?");
}

}  // namespace
