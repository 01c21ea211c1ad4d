/*
 * Checks that the MIME body class reads and writes mail faithfully: fixture files and inline texts
 * are loaded, their leaf parts and decoded contents are compared, and the stored bytes are
 * compared with the input or with what Python's email package reads from them. Most tests share
 * one path: the load helper feeds text to Load, collectLeafParts or leafContents gathers the
 * leaves in document order, contentOf reads a part's decoded bytes, and store writes the tree back
 * while checking that Store stays within GetLength. Other tests cover line-end handling, delimiter
 * matching, transfer encodings, composing a message, walking and deleting children, and copying
 * content.
 */
#include "mail/mime/CMimeBody.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/mime/MimeEnvironment.h"
#include "tests/mime/MimeTestSupport.h"
#include "tests/support/LfText.h"

namespace {

// QV_FIXTURES_DIR must be defined when building; every fixture file used here lies in its mime
// subfolder.
const std::string kFixtures = std::string(QV_FIXTURES_DIR) + "/mime/";

// Returns whatever Load reports; the tests read it as the number of input bytes consumed.
std::int32_t load(CMimeBody& part, const std::string& text) {
  return part.Load(text.data(), static_cast<std::int32_t>(text.size()));
}

// Stores `part` into a buffer of GetLength bytes; checks the bound holds.
std::string store(const CMimeBody& part) {
  // GetLength is taken as an upper bound on the stored size, and it is the only room Store is
  // given.
  const std::int32_t bound = part.GetLength();
  EXPECT_GE(bound, 0);
  // One byte more than the bound, filled with a sentinel: if Store writes past the room it was
  // given, the last byte changes and the check below fails; max keeps the size non-negative if
  // GetLength went negative.
  std::string out(static_cast<std::size_t>(std::max(bound, 0)) + 1, '\x5a');
  const std::int32_t n = part.Store(out.data(), bound);
  EXPECT_LE(n, bound);
  EXPECT_EQ(out.back(), '\x5a');
  // A failed Store becomes a marker string, so a comparison against the expected text fails
  // visibly instead of comparing garbage.
  if (n < 0) return "<failed>";
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string contentOf(const CMimeBody& part) {
  // The length is passed explicitly because content may hold NUL bytes; a part without content
  // reads as an empty string, the same as empty content.
  return part.content() ? std::string(part.content(), static_cast<std::size_t>(part.contentLength())) : "";
}

TEST(BodyRoundTrip, PythonGeneratedMessagesStoreBackByteForByte) {
  struct Case {
    const char* file;
    std::size_t leaves;
    // For preamble_epilogue.eml, Load returns the size minus 35, yet store must still give back
    // every byte, so the uncounted epilogue is kept all the same.
    std::size_t epilogue = 0;  // bytes after the close delimiter's line, which Load does not count
  } cases[] = {
      {"single_part.eml", 1},           {"base64_single.eml", 1},      {"quoted_printable.eml", 1},
      {"multipart_no_preamble.eml", 2}, {"multipart_preamble.eml", 2}, {"nested_multipart.eml", 3},
      {"preamble_epilogue.eml", 3, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = mimetest::readFile(kFixtures + c.file);
    ASSERT_FALSE(text.empty());
    CMimeMessage message;
    EXPECT_EQ(load(message, text), static_cast<std::int32_t>(text.size() - c.epilogue));
    std::vector<CMimeBody*> leaves;
    EXPECT_EQ(collectLeafParts(&message, leaves), static_cast<std::int32_t>(c.leaves));
    EXPECT_EQ(leaves.size(), c.leaves);
    // Byte-for-byte equality covers headers, preambles, delimiters and encoded bodies alike.
    EXPECT_EQ(store(message), text);
  }
}

TEST(BodyRoundTrip, DecodedContentMatchesWhatPythonPut) {
  CMimeMessage message;
  load(message, mimetest::readFile(kFixtures + "base64_single.eml"));
  std::string expected;
  // 768 bytes: the byte values 0 through 255, three times over.
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  EXPECT_EQ(contentOf(message), expected);
  EXPECT_EQ(message.GetNameParameter(), "data.bin");

  CMimeMessage qp;
  load(qp, mimetest::readFile(kFixtures + "quoted_printable.eml"));
  EXPECT_EQ(contentOf(qp),
            "Gr\xc3\xbc\xc3\x9f"
            "e aus K\xc3\xb6ln\r\nA = B\r\nshort lines only\r\n");

  CMimeMessage nested;
  load(nested, mimetest::readFile(kFixtures + "nested_multipart.eml"));
  std::vector<CMimeBody*> leaves;
  collectLeafParts(&nested, leaves);
  ASSERT_EQ(leaves.size(), 3u);
  // Leaves come in document order, so index 0 is the first part of the inner alternative.
  EXPECT_EQ(leaves[0]->GetSubType(), "plain");
  EXPECT_EQ(contentOf(*leaves[0]), "Plain body.\r\n");
  EXPECT_EQ(leaves[1]->GetSubType(), "html");
  EXPECT_EQ(leaves[2]->GetNameParameter(), "b.zip");
}

TEST(BodyLoad, PreambleKeepsItsLineEnd) {
  CMimeMessage message;
  load(message, mimetest::readFile(kFixtures + "multipart_preamble.eml"));
  // The preamble is stored as the multipart message's own content, with its CR LF, rather than
  // being dropped.
  EXPECT_EQ(contentOf(message), "This is a multi-part message in MIME format.\r\n");
  CMimeMessage none;
  load(none, mimetest::readFile(kFixtures + "multipart_no_preamble.eml"));
  // With no preamble the content stays null, not empty, while both children are still found.
  EXPECT_EQ(none.content(), nullptr);
  EXPECT_EQ(none.children().size(), 2u);
}

TEST(BodyLoad, EdgeTexts) {
  struct Case {
    const char* what;
    std::string text;
    // -2 stands for the whole length of the text, computed in the loop below.
    std::int32_t consumed;  // -2: the whole text
    std::string content;
    std::size_t children;
  } cases[] = {
      {"empty text", "", 0, "", 0},
      {"starts with CRLF", "\r\nall of this is content", -2, "all of this is content", 0},
      {"headers without an empty line", "A: b\r\n", -2, "", 0},
      {"incomplete header", "A: b\r\nC", 0, "", 0},
      {"no close delimiter",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo", -2, "", 2},
      {"close delimiter ends it",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b--\r\nepilogue", 64, "", 1},
      {"no delimiter at all", "Content-Type: multipart/mixed; boundary=b\r\n\r\njust text", -2, "just text",
       0},
      {"no boundary parameter", "Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\nx", -2, "--b\r\n\r\nx", 0},
      {"child made only of headers",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX: y\r\n\r\n--b--\r\n", -2, "", 1},
      {"empty child", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n--b--\r\n", -2, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMimeMessage message;
    // Worked number for "close delimiter ends it": the header line is 43 bytes, the empty line
    // brings it to 45, "--b\r\n" to 50, the child's empty line to 52, "one\r\n" to 57 and
    // "--b--\r\n" to 64, so the epilogue is left uncounted. For "incomplete header", a header line
    // that has no line end makes Load consume nothing.
    const std::int32_t expected = c.consumed == -2 ? static_cast<std::int32_t>(c.text.size()) : c.consumed;
    EXPECT_EQ(load(message, c.text), expected);
    EXPECT_EQ(contentOf(message), c.content);
    EXPECT_EQ(message.children().size(), c.children);
    // Even a part with only headers, or one with nothing at all between its delimiters, must
    // report a length of zero or more.
    for (const auto& child : message.children()) EXPECT_GE(child->contentLength(), 0);
  }
}

TEST(BodyLoad, ChildOfHeadersOnlyKeepsItsFields) {
  CMimeMessage message;
  load(message, "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX: y\r\n\r\n--b--\r\n");
  ASSERT_EQ(message.children().size(), 1u);
  const CMimeBody& child = *message.children()[0];
  ASSERT_EQ(child.fields.size(), 1u);
  // The value is read without the blank that follows the colon.
  EXPECT_EQ(child.fields[0].value, "y");
  EXPECT_EQ(child.contentLength(), 0);
}

TEST(BodyLoad, LastChildRunsToTheEndWithoutClose) {
  CMimeMessage message;
  const std::string text =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n";
  EXPECT_EQ(load(message, text), static_cast<std::int32_t>(text.size()));
  ASSERT_EQ(message.children().size(), 2u);
  // With no delimiter after it, the last child keeps its final CR LF, whereas a line end that
  // comes just before a delimiter belongs to that delimiter.
  EXPECT_EQ(contentOf(*message.children()[1]), "two\r\n");
}

// Both oracles reach the innermost text of deeply nested mail; so do we,
// without recursion: load, leaves, store, reload and delete.
TEST(BodyLoad, DeepNestingReachesTheInnermostText) {
  // Each level opens a multipart with its own boundary and starts its only child right away, and
  // no part is ever closed. The trailing z keeps any boundary from beginning with another's text,
  // for example b1z and b10z.
  for (const int levels : {1000, 20000}) {
    SCOPED_TRACE(levels);
    std::string text;
    for (int i = 0; i < levels; ++i)
      text += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "z\r\n\r\n--b" +
              std::to_string(i) + "z\r\n";
    text += "Content-Type: text/plain\r\n\r\nleaf\r\n";
    CMimeMessage message;
    EXPECT_EQ(load(message, text), static_cast<std::int32_t>(text.size()));
    std::vector<CMimeBody*> leaves;
    ASSERT_EQ(collectLeafParts(&message, leaves), 1);
    EXPECT_EQ(contentOf(*leaves[0]), "leaf\r\n");
    const std::string stored = store(message);
    CMimeMessage again;
    // The stored text must be loadable in full again and still reach the same innermost leaf.
    EXPECT_EQ(load(again, stored), static_cast<std::int32_t>(stored.size()));
    leaves.clear();
    ASSERT_EQ(collectLeafParts(&again, leaves), 1);
    EXPECT_EQ(contentOf(*leaves[0]), "leaf\r\n");
  }
}

// Decoded contents of every leaf, in the order collectLeafParts gives them.
std::vector<std::string> leafContents(CMimeBody& message) {
  std::vector<CMimeBody*> leaves;
  collectLeafParts(&message, leaves);
  std::vector<std::string> contents;
  for (CMimeBody* leaf : leaves) contents.push_back(contentOf(*leaf));
  return contents;
}

// Mail saved with LF line ends reads as its CR LF form: the same fields,
// parts and contents, and it stores as the CR LF form.
TEST(BodyLoad, BareLfMessagesReadAsTheirCrLfForm) {
  for (const char* file : {"single_part.eml", "base64_single.eml", "quoted_printable.eml",
                           "multipart_no_preamble.eml", "multipart_preamble.eml", "nested_multipart.eml"}) {
    SCOPED_TRACE(file);
    const std::string crlf = mimetest::readFile(kFixtures + file);
    const std::string lf = qvtest::withLf(crlf);
    CMimeMessage expected, message;
    load(expected, crlf);
    // The whole LF text must be consumed, not only up to some point where the parser gives up.
    EXPECT_EQ(load(message, lf), static_cast<std::int32_t>(lf.size()));
    EXPECT_EQ(leafContents(message), leafContents(expected));
    ASSERT_EQ(message.fields.size(), expected.fields.size());
    for (std::size_t i = 0; i < message.fields.size(); ++i)
      EXPECT_EQ(message.fields[i].value, expected.fields[i].value);
    // Storing writes the CR LF form, so the output equals the fixture and not the LF input.
    EXPECT_EQ(store(message), crlf);
  }
}

// Inside a multipart/signed part the bytes stay as they came, for the
// signature's check; the parts around it read as CR LF text.
TEST(BodyLoad, BareLfMessagesKeepTheBytesOfSignedParts) {
  const std::string text =
      "Content-Type: multipart/mixed; boundary=out\n\n--out\nContent-Type: text/plain\n\nouter\nline\n"
      "--out\nContent-Type: multipart/signed; boundary=sig;\n protocol=\"application/x-pkcs7-signature\"\n\n"
      "--sig\nContent-Type: text/plain;\n charset=us-ascii\n\nsigned\ntext\n"
      "--sig\nContent-Type: application/x-pkcs7-signature\nContent-Transfer-Encoding: base64\n\nAAEC\n"
      "--sig--\n\n--out--\n";
  CMimeMessage message;
  EXPECT_EQ(load(message, text), static_cast<std::int32_t>(text.size()));
  // The outer text part reads with CR LF, the signed text keeps its bare LF, and a line end that
  // comes before a delimiter is not part of the content.
  EXPECT_EQ(leafContents(message),
            (std::vector<std::string>{"outer\r\nline", "signed\ntext", std::string("\0\1\2", 3)}));
  std::vector<CMimeBody*> leaves;
  collectLeafParts(&message, leaves);
  // The folded header value of the signed text part also keeps its bare LF.
  EXPECT_EQ(*leaves[1]->GetContentType(), "text/plain;\n charset=us-ascii");
  const std::string stored = store(message);
  // Store uses CR LF after the header block, but keeps the LF inside the signed part's folded
  // header and body.
  EXPECT_NE(stored.find("Content-Type: text/plain;\n charset=us-ascii\r\n\r\nsigned\ntext"), std::string::npos);
  EXPECT_NE(stored.find("protocol=\"application/x-pkcs7-signature\"\r\n"), std::string::npos);
}

// An LF alone ends a line wherever it stands: mail whose first line ends in
// CR LF and the rest in LF (as a Unix tool mends it), or whose line ends
// alternate, reads as its CR LF form.
TEST(BodyLoad, MixedLineEndsReadAsTheirCrLfForm) {
  const std::string crlf = mimetest::readFile(kFixtures + "nested_multipart.eml");
  std::string alternating;
  bool keepCr = false;
  // keepCr flips on each CR, and a CR is dropped when it flips to false: the first CR is kept, the
  // second dropped, the third kept, so line ends alternate between CR LF and LF.
  for (const char c : crlf) {
    if (c == '\r' && !(keepCr = !keepCr)) continue;
    alternating += c;
  }
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"first line CR LF, the rest LF", mimetest::readFile(kFixtures + "mixed_line_ends.eml")},
      {"every other line LF", alternating},
  };
  CMimeMessage expected;
  load(expected, crlf);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Guards against a case that has the same bytes as the CR LF form and so would test nothing.
    ASSERT_NE(c.text, crlf);
    CMimeMessage message;
    EXPECT_EQ(load(message, c.text), static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(leafContents(message), leafContents(expected));
    ASSERT_EQ(message.fields.size(), expected.fields.size());
    for (std::size_t i = 0; i < message.fields.size(); ++i)
      EXPECT_EQ(message.fields[i].value, expected.fields[i].value);
    EXPECT_EQ(store(message), crlf);
  }
}

// In mail saved with LF line ends, a part sent 8bit, binary or uncoded
// that is not text keeps its bytes, stray CR LF and LF alike, as Python
// reads it; text and line-coded parts read as their CR LF form.
TEST(BodyLoad, BareLfMessagesKeepTheBytesOfPartsThatAreNotText) {
  // Binary-looking bytes that mix lone CR, lone LF and CR LF, so that any change to line ends
  // would show in the content.
  const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n\n-\r\r\n\x0a\xff";
  const struct {
    const char* headers;
    std::string sent, content;
  } cases[] = {
      {"Content-Type: image/png\nContent-Transfer-Encoding: binary", png, png},
      {"Content-Type: image/png\nContent-Transfer-Encoding: 8bit", png, png},
      {"Content-Type: image/png", png, png},
      {"Content-Type: Application/Octet-Stream; name=a.bin\nContent-Transfer-Encoding: 7bit", png, png},
      {"Content-Type: text/plain", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"Content-Type: message/rfc822", "Subject: inner\n\nbody\n", "Subject: inner\r\n\r\nbody\r\n"},
      {"Content-Type: application/octet-stream\nContent-Transfer-Encoding: quoted-printable", "one=\n two\n",
       "one two\r\n"},
      {"", "no header\n", "no header\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    // An empty header string leaves the part with only its empty line, so it has no Content-Type
    // at all.
    const std::string header = *c.headers ? std::string(c.headers) + "\n" : "";
    // The LF after the sent bytes belongs to the closing delimiter line, so the expected content
    // ends where the sent bytes end.
    const std::string text = "Content-Type: multipart/mixed; boundary=b\n\n--b\n" + header + "\n" + c.sent + "\n--b--\n";
    CMimeMessage message;
    load(message, text);
    EXPECT_EQ(leafContents(message), std::vector<std::string>{c.content});
  }
  const std::string text = "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png\n\n" + png +
                           "\n--b\nContent-Type: text/plain\n\nline\nline\n--b--\n";
  // Python's decoded leaf payloads are joined with "|", so one string shows both what it reads and
  // in what order.
  const auto python = mimetest::pythonMap(
      "lambda x: b'|'.join(p.get_payload(decode=True) for p in "
      "email.message_from_bytes(x, policy=email.policy.default).walk() if not p.is_multipart())",
      {text});
  ASSERT_EQ(python.size(), 1u);
  CMimeMessage message;
  load(message, text);
  // Python keeps the image bytes as sent and leaves the text part with LF; our reader keeps the
  // image the same but gives the text part CR LF.
  EXPECT_EQ(python[0], png + "|line\nline");
  EXPECT_EQ(leafContents(message), (std::vector<std::string>{png, "line\r\nline"}));
  // Stored, the part keeps its bytes, and the message reads back the same.
  CMimeMessage again;
  // Storing must not convert the image part's bytes, or reading them back would give different
  // content.
  load(again, store(message));
  EXPECT_EQ(leafContents(again), leafContents(message));
}

// What lies around the delimiters is kept: the preamble and the epilogue
// of each multipart part, blank lines included, and storing gives them back
// where they were.
TEST(BodyStore, PreamblesAndEpiloguesAreStoredWhereTheyWere) {
  const struct {
    const char* what;
    std::string text;
    // Text after the message's own close delimiter line, compared with epilogue().
    std::string epilogue;  // of the message
  } cases[] = {
      {"text after the close", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b--\r\nafter\r\n",
       "after\r\n"},
      {"blank lines after the close",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b--\r\n\r\n\r\n", "\r\n\r\n"},
      {"epilogue without a line end", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b--\r\nend",
       "end"},
      {"nested epilogues",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\npre\r\n--b\r\n"
       "Content-Type: multipart/alternative; boundary=c\r\n\r\ninner pre\r\n--c\r\n\r\none\r\n--c--\r\n"
       "inner after\r\n\r\n--b\r\n\r\ntwo\r\n--b--\r\nouter after\r\n",
       "outer after\r\n"},
      {"nested close right before the parent's delimiter",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
       "Content-Type: multipart/alternative; boundary=c\r\n\r\n--c\r\n\r\none\r\n--c--\r\n\r\n--b--\r\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMimeMessage message;
    load(message, c.text);
    EXPECT_EQ(message.epilogue(), c.epilogue);
    EXPECT_EQ(store(message), c.text);
  }
  // With LF line ends the epilogue, as the preamble, reads as CR LF text.
  CMimeMessage lf;
  // cases[3] is the nested-epilogues text; its LF form must store back as the original CR LF text.
  load(lf, qvtest::withLf(cases[3].text));
  EXPECT_EQ(store(lf), cases[3].text);
}

// A boundary that begins with its parent's ("X" and "XAA", as one mail
// program makes them) is told apart by matching the whole delimiter line,
// blanks at its end allowed.
TEST(BodyLoad, DelimiterLinesMatchWhole) {
  const std::string text =
      "Content-Type: multipart/mixed; boundary=\"----=_NextPart_X\"\r\n\r\n"
      "------=_NextPart_X\r\nContent-Type: multipart/alternative; boundary=\"----=_NextPart_XAA\"\r\n\r\n"
      "------=_NextPart_XAA\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
      "------=_NextPart_XAA \t\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
      "------=_NextPart_XAA--\r\n\r\n"
      "------=_NextPart_X  \r\nContent-Type: application/pdf\r\n\r\nPDF\r\n"
      "------=_NextPart_Xtra\r\nstill the pdf\r\n"
      "------=_NextPart_X-- \r\nepilogue\r\n";
  CMimeMessage message;
  // Consumption stops just after the close line, whose trailing blank is allowed, so the epilogue
  // is not counted.
  EXPECT_EQ(load(message, text), static_cast<std::int32_t>(text.find("epilogue")));
  EXPECT_EQ(leafContents(message),
            (std::vector<std::string>{"plain", "<p>html</p>", "PDF\r\n------=_NextPart_Xtra\r\nstill the pdf"}));
  const auto python = mimetest::pythonMap(
      "lambda x: b'|'.join(p.get_payload(decode=True) for p in "
      "email.message_from_bytes(x, policy=email.policy.default).walk() if not p.is_multipart())",
      {text});
  ASSERT_EQ(python.size(), 1u);
  EXPECT_EQ(python[0], "plain|<p>html</p>|PDF\r\n------=_NextPart_Xtra\r\nstill the pdf");

  // A boundary ending in a blank, which RFC 2046 forbids, finds its lines.
  CMimeMessage blank;
  // The boundary parameter holds a trailing blank, and the delimiter and close lines carry it too.
  load(blank, "Content-Type: multipart/mixed; boundary=\"b \"\r\n\r\n--b \r\n\r\none\r\n--b --\r\n");
  EXPECT_EQ(leafContents(blank), (std::vector<std::string>{"one"}));
}

// The coding is the value's first word: a blank or a comment after it
// hides nothing; uuencoded parts decode as both oracles decode them.
TEST(BodyLoad, TransferEncodingNamesAndUuencode) {
  const struct {
    const char* encoding;
    // The value written after the field name, the raw body, and the content it must decode to.
    std::string body, content;
  } cases[] = {
      {"base64 ", "aGVsbG8=", "hello"},
      {"base64 (sent by a mail program)", "aGVsbG8=", "hello"},
      {" Base64\r\n ", "aGVsbG8=", "hello"},
      {"quoted-printable\t", "caf=E9", "caf\xe9"},
      {"(odd) base64", "aGVsbG8=", "hello"},
      {"x-uuencode", "begin 644 hello.txt\r\n%:&5L;&\\`\r\n`\r\nend\r\n", "hello"},
      {"x-uue", "some text first\r\nbegin 600 a.bin\r\n#``$\"\r\n`\r\nend\r\n", std::string("\0\1\2", 3)},
      {"uuencode", "no begin line here\r\n", "no begin line here\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string text = std::string("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: ") +
                             c.encoding + "\r\n\r\n" + c.body;
    CMimeMessage message;
    load(message, text);
    EXPECT_EQ(contentOf(message), c.content);
    // Stored and loaded again, the content is the same.
    CMimeMessage again;
    // Storing again must encode so that the same content comes back after another load.
    load(again, store(message));
    EXPECT_EQ(contentOf(again), c.content);
  }
}

TEST(BodyStore, EmptyBoundaryWithChildrenFails) {
  CMimeMessage message;
  // A multipart type with no boundary parameter and no boundary set.
  message.SetFieldValue("Content-Type", "multipart/mixed");
  message.CreateChild()->SetContent("x", 1);
  EXPECT_GT(message.GetLength(), 0);
  std::string out(static_cast<std::size_t>(message.GetLength()), '\0');
  // GetLength gives a positive size, yet both Store and StoreContent return -1 rather than write
  // parts that have nothing to separate them.
  EXPECT_EQ(message.Store(out.data(), message.GetLength()), -1);
  EXPECT_EQ(message.StoreContent(out.data(), message.GetLength()), -1);
}

TEST(BodyStore, TooLittleRoomFailsInsteadOfTruncating) {
  CMimeMessage message;
  load(message, mimetest::readFile(kFixtures + "nested_multipart.eml"));
  const std::int32_t bound = message.GetLength();
  std::string out(static_cast<std::size_t>(bound), '\0');
  // Each room is less than the bound, down to zero; the result must be zero or negative, never a
  // count for a partial write.
  for (std::int32_t room : {0, 10, 200, 700, bound / 2}) {
    SCOPED_TRACE(room);
    EXPECT_LE(message.Store(out.data(), room), 0);
  }
}

TEST(BodyStore, StoreContentLeavesOutTheHeader) {
  CMimeMessage message;
  const std::string text = mimetest::readFile(kFixtures + "multipart_preamble.eml");
  load(message, text);
  std::string out(static_cast<std::size_t>(message.GetLength()), '\0');
  const std::int32_t n = message.StoreContent(out.data(), message.GetLength());
  ASSERT_GT(n, 0);
  // The content begins after the first empty line, which is four bytes past the start of the first
  // CR LF CR LF.
  const std::size_t bodyAt = text.find("\r\n\r\n") + 4;
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(n)), text.substr(bodyAt));
}

TEST(BodyCompose, PythonReadsWhatWeCompose) {
  // The clock is pinned only while the message is built, and is reset before storing.
  mime::setClock([] { return std::time_t{1709600823}; });
  CMimeMessage message;
  message.SetFieldValue("From", "\"J\xc3\xb6rg M\xc3\xbcller\" <jm@example.com>", "UTF-8");
  message.SetFieldValue("To", "a@x.org, b@y.org", "UTF-8");
  message.SetFieldValue("Subject",
                        "Gr\xc3\xbc\xc3\x9f"
                        "e, \"quoted\" = fine",
                        "UTF-8");
  message.SetBoundary();
  CMimeBody* text = message.CreateChild("text");
  text->SetFieldValue("Content-Type", "text/plain; charset=\"utf-8\"");
  text->SetFieldValue("Content-Transfer-Encoding", "quoted-printable");
  // The body holds an equals sign, a 200-character line, a blank before a line end and a line with
  // only a dot, all of which the quoted-printable coding must carry through.
  const std::string body = "Hall\xc3\xb6 =\r\n" + std::string(200, 'x') + " end \r\n.\r\n";
  text->SetContent(body.data(), static_cast<std::int32_t>(body.size()));
  CMimeBody* file = message.CreateChild("application");
  file->SetFieldValue("Content-Type", "application/octet-stream", "UTF-8");
  file->fields.back().SetParameter("name", "r\xc3\xa9sum\xc3\xa9.pdf");
  file->SetFieldValue("Content-Transfer-Encoding", "base64");
  const std::string data = mimetest::randomBytes(5000, 77);
  file->SetContent(data.data(), static_cast<std::int32_t>(data.size()));
  mime::setClock(nullptr);

  const std::string stored = store(message);
  // Python joins the subject, sender, recipients, part count, the hex of each part's decoded
  // payload and the second part's file name with NUL bytes.
  const auto seen = mimetest::pythonMap(
      "lambda x: (lambda m: b'\\x00'.join([str(m['subject']).encode(), str(m['from']).encode(), "
      "str(m['to']).encode(), str(len(m.get_payload())).encode()] + "
      "[p.get_payload(decode=True).hex().encode() for p in m.get_payload()] + "
      "[m.get_payload()[1].get_filename().encode()]))"
      "(email.message_from_bytes(x, policy=email.policy.default))",
      {stored});
  ASSERT_EQ(seen.size(), 1u) << stored;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // At most seven pieces are split off; fewer than seven means Python returned less than expected,
  // and the assertion below stops the test.
  for (std::size_t i = 0; i < 7; ++i) {
    const std::size_t end = seen[0].find('\0', start);
    parts.push_back(seen[0].substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_GE(parts.size(), 7u);
  EXPECT_EQ(parts[0],
            "Gr\xc3\xbc\xc3\x9f"
            "e, \"quoted\" = fine");
  EXPECT_EQ(parts[1], "J\xc3\xb6rg M\xc3\xbcller <jm@example.com>");
  EXPECT_EQ(parts[2], "a@x.org, b@y.org");
  EXPECT_EQ(parts[3], "2");
  // Two lowercase hex digits per byte, the same form as Python's bytes.hex().
  auto hex = [](const std::string& bytes) {
    std::string h;
    char two[3];
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02x", c);
      h += two;
    }
    return h;
  };
  EXPECT_EQ(parts[4], hex(body));
  EXPECT_EQ(parts[5], hex(data));
  EXPECT_EQ(parts[6], "r\xc3\xa9sum\xc3\xa9.pdf");
  // And our own reader gives the same parts back.
  CMimeMessage again;
  EXPECT_EQ(load(again, stored), static_cast<std::int32_t>(stored.size()));
  // Our own reader must also find both parts and decode each back to the exact bytes that were
  // set.
  ASSERT_EQ(again.children().size(), 2u);
  EXPECT_EQ(contentOf(*again.children()[1]), data);
  EXPECT_EQ(contentOf(*again.children()[0]), body);
}

TEST(BodyChildren, WalkDeleteAndLeaves) {
  CMimeMessage message;
  message.SetBoundary("b");
  CMimeBody* a = message.CreateChild();
  CMimeBody* inner = message.CreateChild("multipart");
  inner->SetBoundary("c");
  CMimeBody* b = inner->CreateChild();
  CMimeBody* c = inner->CreateChild();
  CMimeBody* d = message.CreateChild();
  std::vector<CMimeBody*> leaves;
  EXPECT_EQ(collectLeafParts(&message, leaves), 4);
  // Leaves are listed depth first, so the children of the inner multipart come between a and d.
  EXPECT_EQ(leaves, (std::vector<CMimeBody*>{a, b, c, d}));

  EXPECT_EQ(message.FirstChild(), a);
  EXPECT_EQ(message.NextChild(), inner);
  // The walk's position is on inner, so deleting an earlier child does not move it.
  message.DeleteChild(a);  // the walk goes on with the child after `inner`
  EXPECT_EQ(message.NextChild(), d);
  EXPECT_EQ(message.NextChild(), nullptr);

  CMimeMessage empty;
  empty.SetBoundary("x");
  leaves.clear();
  // A multipart that has a boundary but no children counts no leaves, not even itself.
  EXPECT_EQ(collectLeafParts(&empty, leaves), 0);
  EXPECT_EQ(empty.FirstChild(), nullptr);
}

TEST(BodyContent, SetContentCopiesAndCounts) {
  CMimeBody part;
  // A length of zero means measure up to the first NUL: "abc" gives 3, and a NUL is stored after
  // the content.
  EXPECT_EQ(part.SetContent("abc\0def", 0), 3);
  EXPECT_EQ(contentOf(part), "abc");
  EXPECT_EQ(part.content()[3], '\0');
  // With an explicit length the embedded NUL and the bytes after it are copied: 7 in all.
  EXPECT_EQ(part.SetContent("abc\0def", 7), 7);
  EXPECT_EQ(part.contentLength(), 7);
  // A negative length fails with -1 and leaves no content behind.
  EXPECT_EQ(part.SetContent("x", -1), -1);
  EXPECT_EQ(part.content(), nullptr);
  // Clear empties both the content and the fields.
  part.Clear();
  EXPECT_EQ(part.contentLength(), 0);
  EXPECT_TRUE(part.fields.empty());
}

}  // namespace
