// Message shapes the readers disagreed on, read by the mail object and by
// Python's email package (policy default) and GMime, which must agree:
// lines ending in CR LF and LF alone in one message, the text around the
// delimiters when a message is stored, a forwarded message's text, a part
// without header fields, and parts that are not text in mail saved with LF
// line ends.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "mail/TMime.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/support/LfText.h"
#include "tests/support/Oracle.h"

namespace {

using FB::testing::TestBrowserHost;

const std::string kFixtures = std::string(QV_FIXTURES_DIR) + "/mime/";

// A part as GMime reads it (gmime_parts.cpp).
struct GmimePart {
  int depth = 0;
  std::string type;
  std::string content;            // a leaf's decoded bytes
  std::string preamble, epilogue;  // a multipart's
  bool multipart = false;
};

std::vector<GmimePart> gmimeParts(const std::string& message) {
  const qvtest::TempInput file(message);
  std::vector<GmimePart> parts;
  const auto out = qvtest::commandOutput(std::string(QV_GMIME_PARTS) + " " + file.path());
  if (!out) return parts;
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    const auto fields = split(line, '\t');
    if (fields.size() < 3) continue;
    GmimePart part;
    part.depth = std::stoi(fields[0]);
    part.type = fields[1];
    part.multipart = fields.size() == 4;
    (part.multipart ? part.preamble : part.content) = bytesOf(fields[2]);
    if (part.multipart) part.epilogue = bytesOf(fields[3]);
    parts.push_back(part);
  }
  return parts;
}

std::vector<GmimePart> gmimeLeaves(const std::string& message) {
  std::vector<GmimePart> leaves;
  for (auto& part : gmimeParts(message))
    if (!part.multipart) leaves.push_back(part);
  return leaves;
}

// Python's reading of `message`: `expression` over m, the message, giving a
// list of bytes, which come back in that order.
std::vector<std::string> pythonReads(const std::string& expression, const std::string& message) {
  const auto out = qvtest::python(
      "from email import message_from_bytes, policy\n"
      "m = message_from_bytes(data, policy=policy.default)\n"
      "leaves = [p for p in m.walk() if not p.is_multipart()]\n"
      "out = b'\\x00SPLIT\\x00'.join(" +
          expression + ")",
      message);
  if (!out) return {};
  std::vector<std::string> parts;
  const std::string separator("\0SPLIT\0", 7);
  std::size_t from = 0;
  for (std::size_t at = out->find(separator); at != std::string::npos; at = out->find(separator, from)) {
    parts.push_back(out->substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(out->substr(from));
  return parts;
}

class MessageShapes : public ::testing::Test {
 protected:
  // The leaf part's bytes as saveAttachment writes them.
  std::string saved(int index) {
    const std::u16string path = mime->saveAttachment(index);
    return path.empty() ? "<not saved>" : readNative(nativeOf(path));
  }
  std::vector<std::string> savedLeaves() {
    std::vector<std::string> leaves;
    for (int i = 0; i < mime->getAttachmentCount(); ++i) leaves.push_back(saved(i));
    return leaves;
  }

  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  MailScratch scratch;
  std::shared_ptr<TMime> mime = TMime::create({}, host);
};

// The first line ends in CR LF, every later one in LF alone: Python and
// GMime read the parts, and so does the mail object, as the CR LF form.
TEST_F(MessageShapes, MixedLineEndsReadAsPythonAndGmimeReadThem) {
  const std::string text = readNative(kFixtures + "mixed_line_ends.eml");
  ASSERT_TRUE(mime->parseMessage(text));
  EXPECT_EQ(mime->getLastErrorNum(), 0);
  EXPECT_EQ(mime->getSubject(), "Nested");
  EXPECT_EQ(mime->getMailContent(), "<p>HTML body.</p>\r\n");
  const auto ours = savedLeaves();
  const auto python = pythonReads("[p.get_content_type().encode() for p in leaves] + "
                                  "[p.get_payload(decode=True) for p in leaves]",
                                  text);
  const auto gmime = gmimeLeaves(text);
  ASSERT_EQ(ours.size(), 3u);
  ASSERT_EQ(python.size(), 6u);
  ASSERT_EQ(gmime.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gmime[i].type, python[i]);
    // Text reads as CR LF text here; the other readers keep the LF.
    EXPECT_EQ(qvtest::withLf(ours[i]), python[3 + i]);
    EXPECT_EQ(qvtest::withLf(ours[i]), gmime[i].content);
  }
  std::string zip;
  for (int i = 0; i < 40; ++i) zip += "zip bytes ";
  EXPECT_EQ(ours[2], zip);
}

// Stored, a message gives back its preamble and its epilogue, and those of
// its nested parts, blank lines included, where they were: byte for byte
// here, and Python and GMime read the same text around the delimiters.
TEST_F(MessageShapes, StoredMessageKeepsTheTextAroundItsDelimiters) {
  const std::string text = readNative(kFixtures + "preamble_epilogue.eml");
  ASSERT_TRUE(mime->parseMessage(text));
  const std::string stored = mime->getMailMessage();
  EXPECT_EQ(stored, text);
  EXPECT_EQ(readNative(nativeOf(mime->saveBody())), text);
  const std::string around = "[m.preamble.encode(), m.epilogue.encode(), leaves[0].get_payload(decode=True), "
                             "m.get_payload(0).preamble.encode(), m.get_payload(0).epilogue.encode()]";
  const auto python = pythonReads(around, stored);
  ASSERT_EQ(python.size(), 5u);
  EXPECT_EQ(python[1], "Text after the close delimiter.\r\n\r\n");
  EXPECT_EQ(python[4], "The inner epilogue.\r\n");
  EXPECT_EQ(python, pythonReads(around, text));
  const auto gmime = gmimeParts(stored);
  ASSERT_EQ(gmime.size(), 5u);
  EXPECT_EQ(gmime[0].epilogue, "Text after the close delimiter.\n\n");
  EXPECT_EQ(gmime[1].preamble, "The inner preamble.");
  const auto original = gmimeParts(text);
  ASSERT_EQ(original.size(), gmime.size());
  for (std::size_t i = 0; i < gmime.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gmime[i].preamble, original[i].preamble);
    EXPECT_EQ(gmime[i].epilogue, original[i].epilogue);
    EXPECT_EQ(gmime[i].content, original[i].content);
  }
}

// The main text of a forwarded message (a multipart/mixed whose first part
// is a multipart/mixed holding the note and the forwarded mail), and of a
// message whose text part has no header fields (text/plain by default), is
// the text Python's get_body finds; GMime reads that part as text/plain
// with the same bytes.
TEST_F(MessageShapes, ForwardedAndUntypedTextIsTheMainText) {
  const std::string forwarded =
      "From: a@example.com\r\nSubject: Fwd: report\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
      "--outer\r\nContent-Type: multipart/mixed; boundary=\"inner\"\r\n\r\n"
      "--inner\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the message below.\r\n"
      "--inner\r\nContent-Type: message/rfc822\r\n\r\n"
      "From: b@example.com\r\nSubject: report\r\nContent-Type: text/plain\r\n\r\nThe figures.\r\n"
      "--inner--\r\n"
      "--outer\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "JVBERi0xLjQK\r\n--outer--\r\n";
  const std::string untyped =
      "From: a@example.com\r\nSubject: untyped\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\n\r\nText without header fields.\r\n"
      "--b\r\nContent-Type: image/gif; name=\"a.gif\"\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
      "--b--\r\n";
  const struct {
    const char* what;
    std::string text, main;
  } cases[] = {
      {"forwarded", forwarded, "See the message below."},
      {"no header fields", untyped, "Text without header fields."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(mime->parseMessage(c.text));
    EXPECT_EQ(mime->getMailContent(), c.main);
    const auto python = pythonReads("[m.get_body(preferencelist=('html', 'plain')).get_content().encode()]", c.text);
    ASSERT_EQ(python.size(), 1u);
    EXPECT_EQ(python[0], c.main);
    bool found = false;
    for (const auto& part : gmimeLeaves(c.text)) found = found || (part.type == "text/plain" && part.content == c.main);
    EXPECT_TRUE(found);
  }
}

// In mail saved with LF line ends, a PNG image sent binary, 8bit or
// uncoded keeps every byte (its CR LF and its lone LF alike), as Python and
// GMime read it; the text beside it reads as CR LF text.
TEST_F(MessageShapes, LfMessageKeepsTheBytesOfAPngPart) {
  const auto png = qvtest::python(
      "import struct, zlib\n"
      "def chunk(kind, body):\n"
      "    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))\n"
      "rows = b''.join(b'\\x00' + bytes((x * 10 + y) % 256 for x in range(16)) for y in range(16))\n"
      "out = (b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 0, 0, 0, 0)) +\n"
      "       chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))",
      "");
  ASSERT_TRUE(png);
  ASSERT_NE(png->find('\n'), std::string::npos);
  for (const char* encoding : {"binary", "8bit", ""}) {
    SCOPED_TRACE(encoding);
    const std::string coding = *encoding ? std::string("Content-Transfer-Encoding: ") + encoding + "\n" : "";
    const std::string text = "From: a@example.com\nSubject: picture\nMIME-Version: 1.0\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
                             "--b\nContent-Type: text/plain\n\nSee\nthe picture.\n"
                             "--b\nContent-Type: image/png; name=\"p.png\"\n" +
                             coding + "\n" + *png + "\n--b--\n";
    ASSERT_TRUE(mime->parseMessage(text));
    const auto ours = savedLeaves();
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[1], *png);
    EXPECT_EQ(ours[0], "See\r\nthe picture.");
    const auto python = pythonReads("[p.get_payload(decode=True) for p in leaves]", text);
    ASSERT_EQ(python.size(), 2u);
    EXPECT_EQ(python[1], *png);
    const auto gmime = gmimeLeaves(text);
    ASSERT_EQ(gmime.size(), 2u);
    EXPECT_EQ(gmime[1].content, *png);
    // Stored, it still holds every byte.
    ASSERT_TRUE(mime->parseMessage(mime->getMailMessage()));
    EXPECT_EQ(saved(1), *png);
  }
}

}  // namespace
