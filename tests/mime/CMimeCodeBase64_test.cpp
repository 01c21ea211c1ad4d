/*
 * Checks the base64 coder against fixed values, against Python's base64.encodebytes with CRLF line
 * ends, and by round trips, and checks that neither direction writes past the room it is given or
 * the length it reports. Most tests go through the whole-buffer coder via mimetest::runCoder. The
 * incremental tests drive mime::Base64Encoder and mime::Base64Decoder through Step and Finish and
 * compare their output with the whole-buffer result. Suites built with TEST_P run once per kernel
 * form, so the group-wise and byte-wise inner loops are both covered. GuardedBuffer places data so
 * that it ends at an inaccessible page, which catches reads and writes past the end.
 */
#include "mail/mime/CMimeCodeBase64.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/mime/MimeTestSupport.h"
#include "tests/support/GuardedBuffer.h"

namespace {

// A times of zero or less gives an empty string, because the loop body never runs.
std::string repeat(std::string_view unit, int times) {
  std::string s;
  while (times-- > 0) s += unit;
  return s;
}

// lineBreaks defaults to true, which ends every output line with CRLF; the third runCoder argument
// selects encoding here and decoding in decode below.
std::string encode(std::string_view in, bool lineBreaks = true) {
  CMimeCodeBase64 coder(lineBreaks);
  return mimetest::runCoder(coder, in, true);
}

std::string decode(std::string_view in) {
  CMimeCodeBase64 coder;
  return mimetest::runCoder(coder, in, false);
}

// The tests that reach the coder's inner loops run with each kernel form.
using Base64Kernels = mimetest::EachKernel;
// testing::Bool yields two instances, false and true, which become the kernel form of each
// parametrized suite; kernelName turns them into readable instance names.
INSTANTIATE_TEST_SUITE_P(Kernels, Base64Kernels, testing::Bool(), mimetest::kernelName);

// With line breaks on, even a short last line gets CRLF ("foobar" gives "Zm9vYmFy\r\n"), but empty
// input gives no line at all. 57 bytes of "aaa" make 19 groups of "YWFh", which is 76 characters:
// exactly one line.
TEST(Base64Encode, KnownValues) {
  struct Case {
    std::string in;
    bool lineBreaks;
    std::string out;
  } cases[] = {
      {"", true, ""},
      {"", false, ""},
      {"f", false, "Zg=="},
      {"fo", false, "Zm8="},
      {"foo", false, "Zm9v"},
      {"foobar", true, "Zm9vYmFy\r\n"},
      {std::string(57, 'a'), true, repeat("YWFh", 19) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encode(c.in, c.lineBreaks), c.out);
  }
}

// 57 bytes are 19 three-byte groups, which make 76 characters and then one CRLF, 78 in all; the
// first '\r' at 76 shows that no break comes earlier.
TEST(Base64Encode, FiftySevenBytesFillOneLine) {
  const std::string out = encode(std::string(57, '\xff'));
  ASSERT_EQ(out.size(), 78u);
  EXPECT_EQ(out.substr(76), "\r\n");
  EXPECT_EQ(out.find('\r'), 76u);
}

// The first 57 bytes fill line one (78 with CRLF); the single 0xff byte left over becomes "/w=="
// with two pad characters and gets its own CRLF, so 84 in all.
TEST(Base64Encode, FiftyEightBytesSpillTwoCharactersAndPads) {
  const std::string out = encode(std::string(58, '\xff'));
  ASSERT_EQ(out.size(), 78u + 6u);
  EXPECT_EQ(out.substr(76, 2), "\r\n");
  EXPECT_EQ(out.substr(78), "/w==\r\n");
}

// The lengths straddle the 57-byte line boundary (56, 57, 58) and a two-line exact fill (114), and
// each seed is the length itself. Python ends each line, the last one included, with LF, which the
// lambda turns into CRLF.
TEST_P(Base64Kernels, MatchesPythonEncodebytes) {
  std::vector<std::string> inputs;
  for (std::size_t n : {1u, 2u, 3u, 56u, 57u, 58u, 114u, 1000u, 4096u, 20000u})
    inputs.push_back(mimetest::randomBytes(n, static_cast<std::uint32_t>(n)));
  const auto expected =
      mimetest::pythonMap("lambda x: base64.encodebytes(x).replace(b'\\n', b'\\r\\n')", inputs);
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].size());
    EXPECT_EQ(encode(inputs[i]), expected[i]);
  }
}

// For every length from 0 to 399 and both line-break settings, runCoder must report through within
// that the encoded output kept to its length bound.
TEST(Base64Encode, NeverPastItsLengthBound) {
  for (std::size_t n = 0; n < 400; ++n) {
    SCOPED_TRACE(n);
    for (bool lineBreaks : {true, false}) {
      CMimeCodeBase64 coder(lineBreaks);
      bool within = false;
      mimetest::runCoder(coder, mimetest::randomBytes(n, 7), true, &within);
      EXPECT_TRUE(within);
    }
  }
}

// The buffer holds one sentinel '#' past the room Encode is told about. Each room from 0 up to one
// short of the full size must leave the sentinel intact, return no more than room, and write a
// prefix of the full encoding.
TEST(Base64Encode, SmallRoomStopsWithoutOverrun) {
  const std::string data = mimetest::randomBytes(100, 3);
  const std::string full = encode(data);
  for (int room = 0; room < static_cast<int>(full.size()); ++room) {
    SCOPED_TRACE(room);
    CMimeCodeBase64 coder;
    coder.SetInput(data.data(), static_cast<std::int32_t>(data.size()));
    std::string buf(static_cast<std::size_t>(room) + 1, '#');
    const std::int32_t n = coder.Encode(buf.data(), room);
    EXPECT_LE(n, room);
    EXPECT_EQ(buf.back(), '#');
    EXPECT_EQ(buf.substr(0, static_cast<std::size_t>(n)), full.substr(0, static_cast<std::size_t>(n)));
  }
}

// INT32_MAX input bytes would need about 2.86e9 output characters (4 for every 3 bytes) before
// line breaks, more than an int32 holds, so both the length query and Encode give -1.
TEST(Base64Encode, RefusesLengthsBeyondThirtyTwoBits) {
  const char byte = 'x';
  CMimeCodeBase64 coder;
  coder.SetInput(&byte, INT32_MAX);  // never read: the length check comes first
  EXPECT_EQ(coder.GetEncodedLength(), -1);
  char out[8];
  EXPECT_EQ(coder.Encode(out, sizeof out), -1);
}

// A step of 7 visits lengths 0, 7, 14, …, 294 and so covers every remainder modulo 3; output with
// line breaks and without both decode back.
TEST(Base64Decode, RoundTripsRandomBytes) {
  for (std::size_t n = 0; n < 300; n += 7) {
    SCOPED_TRACE(n);
    const std::string data = mimetest::randomBytes(n, static_cast<std::uint32_t>(n + 100));
    EXPECT_EQ(decode(encode(data, true)), data);
    EXPECT_EQ(decode(encode(data, false)), data);
  }
}

TEST(Base64Decode, SkipsJunkAndStopsAtPad) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},
      {"Zm9v YmFy", "foobar"},     // a blank inside is skipped
      {"Zm9v\t*YmFy!", "foobar"},  // so is every byte outside the alphabet
      {"Zm8=YmFy", "fo"},          // nothing after a pad character
      {"Zg==Zm9v", "f"},
      {"Zm9vY", "foo"},  // an incomplete group is dropped
      {"", ""},
      {"====", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode(c.in), c.out);
  }
}

// After the bounded decode, the same coder is given the text again and only 10 bytes of room;
// Decode fills exactly those 10 and stops instead of failing.
TEST(Base64Decode, StaysWithinRoomAndBound) {
  const std::string text = encode(mimetest::randomBytes(1000, 9));
  CMimeCodeBase64 coder;
  bool within = false;
  mimetest::runCoder(coder, text, false, &within);
  EXPECT_TRUE(within);
  coder.SetInput(text.data(), static_cast<std::int32_t>(text.size()));
  char small[10];
  EXPECT_EQ(coder.Decode(small, sizeof small), 10);
}

// The group-wise paths read eight bytes and write four at a time: every
// length, with input and output (the room each direction asks for) ending
// exactly at an inaccessible page, must give what the byte-wise path gives.
TEST_P(Base64Kernels, GroupPathsStayInsideTheirBuffers) {
  // 200 bytes encode to 67 groups, which is 268 characters plus 4 CRLFs, or 276, so both
  // directions fit the 512-byte guarded buffers.
  GuardedBuffer input(512), output(512);
  const std::string bytes = mimetest::randomBytes(200, 13);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string data = bytes.substr(0, length);
    CMimeCodeBase64 encoder;
    encoder.SetInput(input.place(data), static_cast<std::int32_t>(length));
    const std::int32_t encodedRoom = encoder.GetEncodedLength();
    // output.end hands out exactly encodedRoom bytes ending at the guard page, so any write beyond
    // the announced length faults.
    char* encoded = output.end(static_cast<std::size_t>(encodedRoom));
    const std::int32_t encodedLength = encoder.Encode(encoded, encodedRoom);
    ASSERT_GE(encodedLength, 0);
    const std::string text(encoded, static_cast<std::size_t>(encodedLength));
    EXPECT_EQ(text, encode(data));

    CMimeCodeBase64 decoder;
    // The input buffer is reused: placing the encoded text there overwrites the raw bytes placed
    // before, again ending at the guard page.
    decoder.SetInput(input.place(text), encodedLength);
    const std::int32_t decodedRoom = decoder.GetDecodedLength();
    char* decoded = output.end(static_cast<std::size_t>(decodedRoom));
    const std::int32_t decodedLength = decoder.Decode(decoded, decodedRoom);
    ASSERT_GE(decodedLength, 0);
    EXPECT_EQ(std::string(decoded, static_cast<std::size_t>(decodedLength)), data);
  }
}

// Chunks of 1, 3 and 65536 bytes cut groups and lines at different places; Finish flushes whatever
// the encoder still holds into a 16-byte tail, and the result must equal the one-shot encoding.
// The decoder is fed the same chunk sizes and gets no Finish call.
TEST_P(Base64Kernels, ChunkedFeedMatchesWholeBuffer) {
  const std::string data = mimetest::randomBytes(200000, 11);
  const std::string whole = encode(data);
  for (std::size_t chunk : {1u, 3u, 65536u}) {
    SCOPED_TRACE(chunk);
    mime::Base64Encoder encoder(true);
    std::string out = mimetest::feedInChunks(
        data, chunk, [&](auto* p, auto n, char* o, auto room) { return encoder.Step(p, n, o, room); });
    char tail[16];
    out.append(tail, static_cast<std::size_t>(encoder.Finish(tail, sizeof tail)));
    EXPECT_EQ(out, whole);

    mime::Base64Decoder decoder;
    const std::string back = mimetest::feedInChunks(
        whole, chunk, [&](auto* p, auto n, char* o, auto room) { return decoder.Step(p, n, o, room); });
    EXPECT_EQ(back, data);
  }
}

// Whole groups are decoded in bulk; fed one byte at a time the decoder takes
// every byte on its own, so the two must agree on text with line breaks in
// and between groups, stray bytes, and a room that runs out mid-group.
TEST_P(Base64Kernels, BulkDecodingMatchesByteByByte) {
  // The pieces mix whole groups, a group split by CRLF, bare CR and LF, a blank, a '*', a lone
  // 0xC3 byte and partial groups ("QUJ", "A"), so groups often straddle junk. The reference comes
  // from feeding one byte per Step.
  const std::string soup = mimetest::randomSoup(
      20000, 22, {"QUJD", "ZGVm", "Z2hp", "+/+/", "\r\n", "QU\r\nJD", "\n", "\r", " ", "*", "\xC3", "QUJ", "A"});
  mime::Base64Decoder single;
  const std::string reference = mimetest::feedInChunks(
      soup, 1, [&](auto* p, auto n, char* o, auto room) { return single.Step(p, n, o, room); });
  CMimeCodeBase64 coder;
  // Rooms of 1 to 7 bytes and 3001 stop decoding mid-group or mid-run; one short of the full size
  // stops just before the end.
  mimetest::expectDecodesAs(coder, soup, reference,
                            {1, 2, 3, 4, 5, 6, 7, 3001, static_cast<std::int32_t>(reference.size()) - 1});
  // The pad character stops decoding, so the copy of the soup after "=" adds nothing to the
  // result.
  EXPECT_EQ(decode(soup + "=" + soup), reference);
}

// Rooms below and around what one group and its line break need, so that
// both the group-wise and the byte-wise path run out of room.
TEST(Base64Incremental, EncoderResumesAfterRoomRunsOut) {
  // Rooms of 5 and 6 bytes hold at most one four-character group with or without its CRLF, while
  // 78 and 79 hold a full line.
  const std::string data = mimetest::randomBytes(500, 12);
  for (std::size_t room : {5u, 6u, 7u, 78u, 79u}) {
    SCOPED_TRACE(room);
    mime::Base64Encoder encoder(true);
    std::string out;
    std::size_t at = 0;
    while (at < data.size()) {
      std::string buf(room, '\0');
      std::int64_t consumed = 0;
      // consumed reports how much input this Step took, and the loop advances by it until all
      // input has gone in; the output is then finished and compared with the one-shot encoding.
      const auto n = encoder.Step(reinterpret_cast<const unsigned char*>(data.data() + at),
                                  static_cast<std::int64_t>(data.size() - at), buf.data(),
                                  static_cast<std::int64_t>(room), &consumed);
      out.append(buf.data(), static_cast<std::size_t>(n));
      at += static_cast<std::size_t>(consumed);
    }
    char tail[16];
    out.append(tail, static_cast<std::size_t>(encoder.Finish(tail, sizeof tail)));
    EXPECT_EQ(out, encode(data));
  }
}

}  // namespace
