/*
 * Checks the pure upload exchange helpers against fixed cases. They cover the file name and the
 * query form sent before an upload, the URL and headers of each block request, the automatic block
 * size, and how the server's query and block answers are read into error codes and fields. One
 * test hands the query form to Python's urllib to show a standard parser reads the same pairs
 * back.
 */
#include "transfer/upload/UploadExchange.h"

#include <gtest/gtest.h>

#include "tests/support/Oracle.h"

namespace {

using upload::BlockAnswer;

// Without `keep`, only the part after the last '/' is sent: a backslash path stays whole, a
// trailing slash leaves an empty name, and UTF-16 input comes out as UTF-8.
TEST(UploadFileName, LastPartUnlessKeptWhole) {
  const struct {
    std::u16string path;
    bool keep;
    std::string expected;
  } cases[] = {
      {u"/home/u/report.pdf", false, "report.pdf"},
      {u"/home/u/report.pdf", true, "/home/u/report.pdf"},
      {u"report.pdf", false, "report.pdf"},
      {u"C:\\docs\\a.txt", false, "C:\\docs\\a.txt"},
      {u"/folder/", false, ""},
      {u"/d/\u00e9t\u00e9.txt", false, "\xc3\xa9t\xc3\xa9.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(upload::fileNameForQuery(c.path, c.keep), c.expected);
  }
}

// Fields chosen to need escaping: spaces, '~', '&', '=' and parentheses in the name, a size of
// 2^32 that does not fit 32 bits, and non-ASCII text with quotes in `display`.
upload::QueryFields sampleFields() {
  upload::QueryFields f;
  f.fileName = "my report (v2)~&=.pdf";
  f.size = 4294967296ull;
  f.crc = "-873187034";
  f.crc2 = "1B2M2Y8AsgTpgAmY7PhCfto5o+5ea0sNMlW/75VgGJCv2AcJ";
  f.display = "\xe4\xb8\xad \"x\"";
  return f;
}

// Spaces become '+', while '~', '&', '=', '+' and '"' become lowercase %xx escapes. Parentheses
// and '/' stay as they are. An unset attachId goes out as -1, and the pairs keep a fixed order.
TEST(UploadQueryForm, ExactBytesInOrder) {
  EXPECT_EQ(upload::buildQueryForm(sampleFields()),
            "fileName=my+report+(v2)%7e%26%3d.pdf&size=4294967296&crc=-873187034&attachId=-1"
            "&crc2=1B2M2Y8AsgTpgAmY7PhCfto5o%2b5ea0sNMlW/75VgGJCv2AcJ&display=%e4%b8%ad+%22x%22");
  // Clearing `withCrc2` drops the crc2 pair entirely, but an empty `display` still yields
  // "display=".
  upload::QueryFields f = sampleFields();
  f.withCrc2 = false;
  f.attachId = "att 7";
  f.display.clear();
  EXPECT_EQ(upload::buildQueryForm(f),
            "fileName=my+report+(v2)%7e%26%3d.pdf&size=4294967296&crc=-873187034&attachId=att+7&display=");
}

// strict_parsing makes Python reject any malformed pair, and keep_blank_values keeps empty ones.
// The pairs come back as key=value lines.
TEST(UploadQueryForm, PythonReadsThePairsBack) {
  const auto decoded = qvtest::python(
      "import urllib.parse\n"
      "pairs=urllib.parse.parse_qsl(data.decode(),keep_blank_values=True,strict_parsing=True)\n"
      "out='\\n'.join(k+'='+v for k,v in pairs).encode()",
      upload::buildQueryForm(sampleFields()));
  // Nothing can be compared if the Python run gave no result.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded,
            "fileName=my report (v2)~&=.pdf\nsize=4294967296\ncrc=-873187034\nattachId=-1\n"
            "crc2=1B2M2Y8AsgTpgAmY7PhCfto5o+5ea0sNMlW/75VgGJCv2AcJ\ndisplay=\xe4\xb8\xad \"x\"");
}

// Pairs already in the URL are kept and re-encoded (space to '+') before offset and attachId. An
// empty attachment id becomes -1, and contentEncoding=deflate is added only when the last argument
// is true.
TEST(UploadBlockRequest, UrlPairsFollowTheOnesTheUrlCarries) {
  EXPECT_EQ(upload::blockUri("http://h/up?sid=1&x=a b", 4096, "", false).toString(),
            "http://h/up?sid=1&x=a+b&offset=4096&attachId=-1");
  EXPECT_EQ(upload::blockUri("http://h/up", 0, "att1", true).toString(),
            "http://h/up?offset=0&attachId=att1&contentEncoding=deflate");
}

// Only the exact string "NPAPI" gets the LF-joined pair with Content-Length. Any other browser
// name, including lowercase "npapi", gets Content-Type alone ending in CRLF.
TEST(UploadBlockRequest, PostHeadersByBrowser) {
  EXPECT_EQ(upload::blockPostHeaders("NPAPI", 1234),
            "Content-Type: application/octet-stream\nContent-Length: 1234");
  EXPECT_EQ(upload::blockPostHeaders("IE", 1234), "Content-Type: application/octet-stream\r\n");
  EXPECT_EQ(upload::blockPostHeaders("npapi", 1), "Content-Type: application/octet-stream\r\n");
}

// The cases pin a boundary: exactly 10485760 bytes gives 524288, one byte more falls back to
// 204800. The two largest cases equal the size divided by 100, rounded down.
TEST(UploadBlockSize, AutomaticRule) {
  const struct {
    std::uint64_t size, block;
  } cases[] = {{0, 204800},          {4096000, 204800},    {10485760, 524288}, {10485761, 204800},
               {20480000, 204800},   {100000000, 1000000}, {4294967295ull, 42949672}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(upload::automaticBlockSize(c.size), c.block);
  }
}

// compose_not_found outranks overflow even when both appear. Empty text and lowercase "s_ok" both
// count as the generic error 9.
TEST(UploadQueryAnswer, RefusalsInOrderOfTests) {
  const struct {
    const char* text;
    int error;
  } cases[] = {
      {"-ERR compose_not_found overflow", 6},
      {"-ERR file_count_overflow", 7},
      {"-ERR overflow", 8},
      {"-ERR busy", 9},
      {"", 9},
      {"s_ok", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(upload::parseQueryAnswer(c.text).error, c.error);
  }
}

// Tokens split on newlines, spaces or tabs, and an attid value ends at whitespace. An offset keeps
// its leading digits, so "123abc" reads as 123.
TEST(UploadQueryAnswer, Tokens) {
  auto a = upload::parseQueryAnswer("S_OK\nattid=ab-9 x\noffset=123abc\nacceptEncoding=deflate\n");
  EXPECT_EQ(a.error, 0);
  EXPECT_TRUE(a.hasAttachId);
  EXPECT_EQ(a.attachId, "ab-9");
  EXPECT_FALSE(a.crcOk);
  EXPECT_EQ(a.offset, 123u);
  EXPECT_TRUE(a.acceptDeflate);

  a = upload::parseQueryAnswer("S_OK attid=q1\tcrcOK=1");
  EXPECT_EQ(a.attachId, "q1");
  EXPECT_TRUE(a.crcOk);
  EXPECT_EQ(a.offset, 0u);
  EXPECT_FALSE(a.acceptDeflate);

  // With offset=-5 first, the result stays 0 and the later offset=7 does not replace it. An empty
  // attid still counts as present.
  a = upload::parseQueryAnswer("S_OK offset=-5 offset=7 attid=");
  EXPECT_EQ(a.offset, 0u);
  EXPECT_TRUE(a.hasAttachId);
  EXPECT_EQ(a.attachId, "");

  // A too-long offset saturates instead of wrapping.
  a = upload::parseQueryAnswer("S_OK offset=99999999999999999999999");
  EXPECT_EQ(a.offset, ~std::uint64_t{0});  // far beyond any size: the upload starts at 0
}

// actualSize is read between '>' and '<': a missing '<' is Malformed, while non-digits give size
// 0. For "-ERR", the text after the first line is the message, and compose-not-found (6) outranks
// size-exceeded (8). A one-line or whitespace-only answer keeps its whole text.
TEST(UploadBlockAnswer, Table) {
  using K = BlockAnswer::Kind;
  const struct {
    const char* text;
    K kind;
    int error;
    std::string message;
    std::uint64_t size;
  } cases[] = {
      {"S_OK <actualSize>1000</actualSize>", K::ActualSize, 0, "", 1000},
      {"S_OK actualSize = >12<", K::ActualSize, 0, "", 12},
      {"S_OK actualSize>x<", K::ActualSize, 0, "", 0},
      {"S_OK actualSize>100", K::Malformed, 5, "upload respond has no actualSize", 0},
      {"S_OK <size>100</size>", K::Malformed, 5, "upload respond has no actualSize", 0},
      {"S_OK <crcOK value=\"true\" type=\"boolean\"/>", K::CrcOk, 0, "", 0},
      {"S_OK crcOK true", K::Malformed, 5, "upload respond crcOK has no boolean", 0},
      {"S_OK crcOKboolean true", K::Malformed, 5, "upload respond crcOK return false", 0},
      {"S_OK <crcOK value=\"false\" type=\"boolean\"/>", K::Malformed, 5, "upload respond crcOK return false", 0},
      {"-ERR\nFA_UPLOAD_SIZE_EXCEEDED\nmore", K::Refused, 8, "FA_UPLOAD_SIZE_EXCEEDED\nmore", 0},
      {"\r\n  -ERR FA_UPLOAD_SIZE_EXCEEDED\nFA_COMPOSE_NOT_FOUND", K::Refused, 6, "FA_COMPOSE_NOT_FOUND", 0},
      {"-ERR FA_UPLOAD_SIZE_EXCEEDED", K::Refused, 8, "-ERR FA_UPLOAD_SIZE_EXCEEDED", 0},
      {"-ERR one line", K::Refused, 9, "-ERR one line", 0},
      {" \n\t", K::Refused, 9, " \n\t", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const BlockAnswer a = upload::parseBlockAnswer(c.text);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(a.text, c.message);
    EXPECT_EQ(a.actualSize, c.size);
  }
}

}  // namespace
