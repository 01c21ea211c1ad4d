/*
 * Tests the uuencode coder in both directions against Python's binascii and email package, and
 * against irregular text: no begin line, missing end lines, blank lines, bare LF and lines cut
 * short. The encode helper names the file written on the begin line and expects runCoder to report
 * that output kept to the length bound. One test also loads uuencoded text as a message body
 * through CMimeMessage, so the coder is checked where a message reads it.
 */
#include "mail/mime/CMimeCodeUU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mail/mime/CMimeBody.h"
#include "tests/mime/MimeTestSupport.h"

namespace {

std::string decode(std::string_view text) {
  CMimeCodeUU coder;
  return mimetest::runCoder(coder, text, false);
}

// fileName must be set before encoding, because the begin line is written from it.
std::string encode(std::string_view bytes, const std::string& name = "data.bin") {
  CMimeCodeUU coder;
  coder.fileName = name;
  bool within = false;
  std::string out = mimetest::runCoder(coder, bytes, true, &within);
  EXPECT_TRUE(within);
  return out;
}

// Python's uu encoder (binascii, line by line, as its uu module writes)
// and our decoder agree, and Python's email package reads what we write.
TEST(UuDecode, AgreesWithPythonBothWays) {
  std::vector<std::string> data;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) data.push_back(mimetest::randomBytes(seed * seed * 7, seed));
  data.push_back("");
  // Python writes a begin line, data lines of at most 45 bytes ending in bare LF from b2a_uu, a "
  // " line standing for a count of zero, and "end". Input sizes run from 7 to 1008 bytes plus the
  // empty string.
  const auto theirs = mimetest::pythonMap(
      "lambda x: b'begin 644 x.bin\\r\\n' + b''.join(binascii.b2a_uu(x[i:i+45]) for i in range(0, len(x), 45))"
      " + b' \\r\\nend\\r\\n'",
      data);
  ASSERT_EQ(theirs.size(), data.size());
  std::vector<std::string> ours;
  for (std::size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(decode(theirs[i]), data[i]);
    // Our output is wrapped in a minimal header naming x-uuencode, so Python's email package
    // decodes the body as uuencoded data.
    ours.push_back("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n" +
                   encode(data[i]));
  }
  const auto read = mimetest::pythonMap(
      "lambda x: email.message_from_bytes(x, policy=email.policy.default).get_payload(decode=True)", ours);
  ASSERT_EQ(read.size(), data.size());
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(read[i], data[i]) << i;
}

// The count byte '%' stands for 5 bytes (0x25 − 0x20); '#' stands for 3. Backtick and blank both
// stand for a zero value, and missing characters at the end of a line read as zero too.
TEST(UuDecode, IrregularTexts) {
  const struct {
    const char* what;
    std::string text, bytes;
  } cases[] = {
      {"no begin line: given back as it is", "plain\r\ntext\r\n", "plain\r\ntext\r\n"},
      {"begin without a mode is no begin", "begin here\r\n%:&5L;&\\`\r\nend\r\n",
       "begin here\r\n%:&5L;&\\`\r\nend\r\n"},
      {"lines before begin are skipped", "junk\r\nbegin 644 a\r\n%:&5L;&\\`\r\nend\r\n", "hello"},
      {"no end line", "begin 644 a\r\n%:&5L;&\\`\r\n", "hello"},
      {"an empty line ends the data", "begin 644 a\r\n%:&5L;&\\`\r\n\r\n%:&5L;&\\`\r\nend\r\n", "hello"},
      {"dropped trailing blanks read as zero", "begin 644 a\r\n#``\r\nend\r\n", std::string("\0\0\0", 3)},
      {"bare LF lines", "begin 644 a\n%:&5L;&\\`\nend\n", "hello"},
      {"blank instead of backtick", "begin 644 a\r\n%:&5L;&\\ \r\nend\r\n", "hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.text), c.bytes);
  }
}

// A data line shorter than its count (encoders and transports drop the
// trailing blanks that stand for zero bits) still stands for its whole
// count: the room comes from the counts, and a part loaded from such text
// holds every byte, as Python reads it.
TEST(UuDecode, LinesCutShortStandForTheirWholeCount) {
  // Bytes 100 to 249 are set to zero so that whole 45-byte lines are zero and become just their
  // count byte once stripped; the last input ends a full zero line with one nonzero byte after it.
  std::string mixed = mimetest::randomBytes(300, 9);
  std::fill(mixed.begin() + 100, mixed.begin() + 250, '\0');
  const std::vector<std::string> data = {std::string(100, '\0'), mixed, std::string(45, '\0') + "x"};
  // rstrip removes the trailing blanks, which stand for zero bits, and the LF from each data line;
  // no zero-count line is written before "end".
  const auto stripped = mimetest::pythonMap(
      "lambda x: b'begin 644 z.bin\\r\\n' + b''.join(binascii.b2a_uu(x[i:i+45]).rstrip(b' \\n') + b'\\r\\n'"
      " for i in range(0, len(x), 45)) + b'end\\r\\n'",
      data);
  ASSERT_EQ(stripped.size(), data.size());
  // Splitting on CRLF gives the begin line, the data lines, "end" and an empty last piece, so
  // [1:-2] keeps just the data lines for a2b_uu.
  const auto python = mimetest::pythonMap(
      "lambda x: b''.join(binascii.a2b_uu(line) for line in x.split(b'\\r\\n')[1:-2])", stripped);
  ASSERT_EQ(python.size(), data.size());
  // The 100 zero bytes take less text than they are long.
  EXPECT_LT(stripped[0].size(), data[0].size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(python[i], data[i]);
    CMimeCodeUU coder;
    bool within = false;
    EXPECT_EQ(mimetest::runCoder(coder, stripped[i], false, &within), data[i]);
    EXPECT_TRUE(within);
    // The decoded length comes from the lines' count bytes, not from how much text they hold, so
    // it equals the full data size.
    EXPECT_EQ(coder.GetDecodedLength(), static_cast<std::int32_t>(data[i].size()));

    const std::string text = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n" +
                             stripped[i];
    CMimeMessage message;
    ASSERT_GT(message.Load(text.data(), static_cast<std::int32_t>(text.size())), 0);
    EXPECT_EQ(std::string(message.content(), static_cast<std::size_t>(message.contentLength())), data[i]);
  }
}

TEST(UuEncode, BeginLineNamesTheFileSafely) {
  // "hello" fits one data line, followed by the zero-count "`" line and "end". CR and LF in the
  // name become underscores, and an empty name is written as "attachment".
  EXPECT_EQ(encode("hello", "a.txt"), "begin 644 a.txt\r\n%:&5L;&\\`\r\n`\r\nend\r\n");
  EXPECT_EQ(encode("", "bad\r\nname").substr(0, 22), "begin 644 bad__name\r\n`");
  EXPECT_EQ(encode("x", "").substr(0, 22), "begin 644 attachment\r\n");
}

TEST(UuEncode, LessRoomWritesNothing) {
  CMimeCodeUU coder;
  const std::string data = mimetest::randomBytes(100, 4);
  coder.SetInput(data.data(), static_cast<std::int32_t>(data.size()));
  std::string out(static_cast<std::size_t>(coder.GetEncodedLength()), '\0');
  // With one byte less than GetEncodedLength, Encode writes nothing and returns 0 rather than a
  // partial block.
  EXPECT_EQ(coder.Encode(out.data(), coder.GetEncodedLength() - 1), 0);
}

}  // namespace
