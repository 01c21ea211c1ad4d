#include "mail/mime/CMimeCodeQP.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/mime/MimeTestSupport.h"
#include "tests/support/GuardedBuffer.h"

namespace {

std::string encode(std::string_view in, bool* within = nullptr) {
  CMimeCodeQP coder;
  return mimetest::runCoder(coder, in, true, within);
}

std::string decode(std::string_view in) {
  CMimeCodeQP coder;
  return mimetest::runCoder(coder, in, false);
}

// The longest run of `s` between line-end bytes, soft break "=" included.
std::size_t longestLine(const std::string& s) {
  std::size_t longest = 0, run = 0;
  for (char c : s) {
    run = (c == '\r' || c == '\n') ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST(QpEncode, EdgeCases) {
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp";
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"80 letters break at 75", std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
      {"words break after the last blank that fits", words, words.substr(0, 75) + "=\r\n" + words.substr(75)},
      {"blank before CRLF is escaped", "ab \r\ncd", "ab=20\r\ncd"},
      {"tab at the very end is escaped", "ab\t", "ab=09"},
      {"blank inside a line is kept", "a b", "a b"},
      {"lone dot after the first line", "a\r\n.\r\nb", "a\r\n=2E\r\nb"},
      {"dot at offset 0", ".\r\nb", ".\r\nb"},
      {"dot inside a line", "a.b\r\n", "a.b\r\n"},
      {"equals and 8-bit escaped", "a=\xe9", "a=3D=E9"},
      {"controls escaped", std::string("\x01\x7f", 2), "=01=7F"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encode(c.in), c.out);
  }
}

TEST(QpEncode, DotAtOffsetOneIsKept) {
  // "\n.\r\n": the dot stands at offset 1, so it is not a lone dot line.
  EXPECT_EQ(encode("\n.\r\n"), "\n.\r\n");
}

TEST(QpEncode, MovedTextIsCheckedAgain) {
  // After the blank at offset 1 the line fills with 74 letters; the escape
  // that follows cannot join the moved letters on their line.
  const std::string in = "a " + std::string(73, 'b') + "\xff";
  const std::string out = encode(in);
  EXPECT_LE(longestLine(out), 76u);
  EXPECT_EQ(decode(out), in);
}

TEST(QpEncode, PythonQuopriDecodesOurOutput) {
  std::vector<std::string> data, encoded;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    data.push_back(mimetest::randomText(3000, seed));
    encoded.push_back(encode(data.back()));
  }
  const auto back = mimetest::pythonMap("quopri.decodestring", encoded);
  ASSERT_EQ(back.size(), data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i], data[i]);
  }
}

TEST(QpEncode, LinesBoundedAndWithinLengthOverRandomInput) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const std::string data =
        seed % 2 ? mimetest::randomText(seed * 7, seed) : mimetest::randomBytes(seed * 5, seed);
    bool within = false;
    const std::string out = encode(data, &within);
    EXPECT_TRUE(within);
    EXPECT_LE(longestLine(out), 76u);
    EXPECT_EQ(decode(out), data);
  }
}

TEST(QpEncode, BlankHeavyLinesStayWithinBound) {
  // Short words make the encoder move text after nearly every break.
  for (const std::string unit : {"a ", "ab ", "a \xff", " =", "\xff\xff "}) {
    SCOPED_TRACE(unit);
    std::string data;
    while (data.size() < 5000) data += unit;
    bool within = false;
    const std::string out = encode(data, &within);
    EXPECT_TRUE(within);
    EXPECT_LE(longestLine(out), 76u);
    EXPECT_EQ(decode(out), data);
  }
}

// The tests that reach the coder's inner loops run with each kernel form.
using QpEncodeKernels = mimetest::EachKernel;
using QpDecodeKernels = mimetest::EachKernel;
INSTANTIATE_TEST_SUITE_P(Kernels, QpEncodeKernels, testing::Bool(), mimetest::kernelName);
INSTANTIATE_TEST_SUITE_P(Kernels, QpDecodeKernels, testing::Bool(), mimetest::kernelName);

// b + (b / 74) * 6 with b = n + 2 for every byte that is not an ASCII
// letter or digit, over every byte value and lengths around the block size.
TEST_P(QpEncodeKernels, EncodedLengthFormula) {
  const std::string bytes = mimetest::randomBytes(4096, 31) + "09AZaz@[`{/:\x80\xC1\xE1\xFF";
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 100u, 4096u, 4108u}) {
    SCOPED_TRACE(length);
    const std::string in = bytes.substr(bytes.size() - length);
    std::int64_t b = static_cast<std::int64_t>(in.size());
    for (unsigned char c : in) b += std::isalnum(c) && c < 128 ? 0 : 2;
    CMimeCodeQP coder;
    coder.SetInput(in.data(), static_cast<std::int32_t>(in.size()));
    EXPECT_EQ(coder.GetEncodedLength(), b + b / 74 * 6);
  }
}

struct DecodeCase {
  std::string in, out;
};

void expectDecodes(std::initializer_list<DecodeCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    EXPECT_EQ(decode(c.in), c.out);
  }
}

TEST(QpDecode, EdgeCases) {
  expectDecodes({
      {"=3D", "="},
      {"=3d", "="},
      // Lower-case escapes, as some mailers write them.
      {"caf=e9", "caf\xe9"},
      {"=a4", "\xa4"},
      {"=aF=Fa", "\xaf\xfa"},
      {"a=\r\nb", "ab"},
      {"=E9t=E9", "\xe9t\xe9"},
      {"a_b", "a_b"},
      // A last "=" of the content is a soft break whose line break went
      // with the delimiter after it.
      {"abc=", "abc"},
  });
}

// "=" followed by anything but two hex digits is no escape: it stays as it
// is, with what follows it, as RFC 2045 advises; decoding goes on after it.
TEST(QpDecode, BadEscapesStayAsTheyAre) {
  expectDecodes({
      {"=8\r\nnext", "=8\r\nnext"},  // a URL ending in "=8" before the line end
      {"x=8", "x=8"},
      {"=8x", "=8x"},
      {"=s", "=s"},
      {"=!", "=!"},
      {"=az", "=az"},
      {"=g4", "=g4"},
      {"=e=41", "=eA"},
      {"==41", "=A"},
      {"=e\r\nx", "=e\r\nx"},
      {"abc=e", "abc=e"},
      {"abc=4", "abc=4"},
      {"=\rX", "=\rX"},
      {"= x", "= x"},
      {"=\t\tx\r\n", "=\t\tx\r\n"},
      {"abc= \t", "abc= \t"},
      {"abc=\r", "abc=\r"},
  });
}

// Transports add blanks at line ends: "=", blanks and the line break is
// still a soft break.  "=" before a bare LF is one too.
TEST(QpDecode, SoftBreaksWithBlanksOrBareLf) {
  expectDecodes({
      {"a= \r\nb", "ab"},
      {"a= \t \r\nb", "ab"},
      {"a=\nb", "ab"},
      {"a=  \nb", "ab"},
      {"a=" + std::string(2000, ' ') + "\r\nb", "a=" + std::string(2000, ' ') + "\r\nb"},
  });
}

// Python's quopri reads the same escapes alike (it keeps blanks before a
// soft break, which the table above reads as RFC 2045 asks).
TEST(QpDecode, BadEscapesAsPythonReadsThem) {
  const std::vector<std::string> texts = {"=8\r\nnext", "=8x", "=s",  "=!",     "=az",      "abc=4",
                                          "abc=e",      "a=\r\nb", "caf=e9", "x=8", "=e\r\nx", "abc= \t"};
  const auto python = mimetest::pythonMap("quopri.decodestring", texts);
  ASSERT_EQ(python.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(decode(texts[i]), python[i]);
  }
}

TEST_P(QpDecodeKernels, ChunkedFeedMatchesWholeBuffer) {
  const std::string data = mimetest::randomText(100000, 5);
  const std::string encoded = encode(data);
  for (std::size_t chunk : {1u, 3u, 65536u}) {
    SCOPED_TRACE(chunk);
    mime::QpDecoder decoder;
    const std::string back = mimetest::feedInChunks(
        encoded, chunk, [&](auto* p, auto n, char* o, auto room) { return decoder.Step(p, n, o, room); });
    EXPECT_EQ(back, data);
  }
}

// Long runs are decoded in bulk; fed one byte at a time the decoder takes
// every byte on its own, so the two must agree on any text, escapes in either
// letter case, "=" before other bytes and a room that runs out included.
TEST_P(QpDecodeKernels, BulkDecodingMatchesByteByByte) {
  const std::string soup = mimetest::randomSoup(
      20000, 21,
      {"plain text runs longer than a chunk ", "ab", "=3D", "=E9", "=e9", "=a4", "==41", "=A=", "=\r\n", "=\rX",
       "=\n", "= ", "= \t\r\n", "\r\n", "_", "=", "x=", "=4", "=8\r\n", "\xC3\xA9"});
  mime::QpDecoder single;
  std::string reference = mimetest::feedInChunks(
      soup, 1, [&](auto* p, auto n, char* o, auto room) { return single.Step(p, n, o, room); });
  char tail[2];
  reference.append(tail, static_cast<std::size_t>(single.Finish(tail, 2)));
  CMimeCodeQP coder;
  mimetest::expectDecodesAs(coder, soup, reference,
                            {1, 17, 80, 81, 4099, static_cast<std::int32_t>(reference.size()) - 1});
}

// The bulk path reads and writes whole blocks near the end of its buffers:
// every length of mixed text, ending exactly at an inaccessible page, with
// exactly the room the decoder asks for, also ending there, must decode as
// the byte-at-a-time decoder does.
TEST_P(QpDecodeKernels, BulkPathStaysInsideItsBuffers) {
  std::string reproducer;
  for (int k = 0; k < 10; ++k) reproducer += "=41";
  reproducer += std::string(34, 'x') + std::string(12, 'y') + "=41" + std::string(52, 'z');
  std::vector<std::string> texts = {reproducer};
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    const std::string soup = mimetest::randomSoup(
        200, seed, {"plain text ", "ab", "=3D", "=E9", "=e9", "=a4", "=\r\n", "\r\n", "=", "xyz", "=4"});
    for (std::size_t length = 0; length <= soup.size(); ++length) texts.push_back(soup.substr(0, length));
  }
  GuardedBuffer input(256), output(256);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    mime::QpDecoder single;
    std::string reference = mimetest::feedInChunks(
        text, 1, [&](auto* p, auto n, char* o, auto room) { return single.Step(p, n, o, room); });
    char tail[2];
    reference.append(tail, static_cast<std::size_t>(single.Finish(tail, 2)));
    CMimeCodeQP coder;
    coder.SetInput(input.place(text), static_cast<std::int32_t>(text.size()));
    const std::int32_t room = coder.GetDecodedLength();
    char* out = output.end(static_cast<std::size_t>(room));
    const std::int32_t written = coder.Decode(out, room);
    ASSERT_GE(written, 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(written)), reference);
  }
}

// The store counter reads 16 bytes at a time.
TEST_P(QpEncodeKernels, EncodedLengthStaysInsideItsBuffer) {
  GuardedBuffer input(256);
  const std::string bytes = mimetest::randomBytes(200, 3);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string in = bytes.substr(0, length);
    std::int64_t others = 0;
    for (unsigned char c : in) others += std::isalnum(c) && c < 128 ? 0 : 1;
    const std::int64_t b = static_cast<std::int64_t>(length) + 2 * others;
    EXPECT_EQ(mime::qpEncodedLength(reinterpret_cast<const unsigned char*>(input.place(in)),
                                    static_cast<std::int64_t>(length)),
              b + b / 74 * 6);
  }
}

TEST(QpDecode, RoomIsNeverExceeded) {
  CMimeCodeQP coder;
  const std::string in = "=41=42=43abc";
  coder.SetInput(in.data(), static_cast<std::int32_t>(in.size()));
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(coder.Decode(out, 3), 3);
  EXPECT_EQ(std::string(out, 4), "ABC#");
}

}  // namespace
