/*
 * Tests the encode codecs against fixed tables and against Python and iconv as outside readers. It
 * covers quoted-printable encoding in its text and binary forms, QP decoding, Base64 line encoding
 * with its decoded length, and the streaming Base64Decoder. It also covers charset conversion
 * through encodeCharset, the header helpers, and the binary-string packing helpers. Random input
 * comes from randomBytes with a fixed seed per case, so a failing case repeats exactly. Each
 * oracle result is checked with ASSERT_TRUE before it is read with "*", or compared as a whole.
 */
#include "mail/EncodeCodecs.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/Oracle.h"

namespace {

using namespace encode;

// The same seed always gives the same bytes. Each byte is the low 8 bits of one 32-bit mt19937
// output, so all 256 values can occur.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Repeats one escape n times; for example, escapes(2, "=FF") gives "=FF=FF". The tables use it to
// spell runs of escaped bytes.
std::string escapes(std::size_t n, std::string_view escape) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += escape;
  return out;
}

// A soft break "=\r\n" follows the 72nd character of a line. So 100 'A' split as 72 and 28, and 40
// bytes of 0xFF split as 24 escapes (72 characters) and 16. Blanks before a CR LF and at the very
// end are kept literally here.
TEST(EncodeQP, LineLengthsAndEscapes) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {std::string(100, 'A'), std::string(72, 'A') + "=\r\n" + std::string(28, 'A')},
      {std::string(40, '\xFF'), escapes(24, "=FF") + "=\r\n" + escapes(16, "=FF")},
      {"\xE9=\t", "=E9=3D=09"},
      {"a b \r\nc ", "a b \r\nc "},
      {"", ""},
      // A line break starts the count again (the break itself counts 1).
      {std::string(50, 'x') + "\n" + std::string(80, 'y'),
       std::string(50, 'x') + "\n" + std::string(71, 'y') + "=\r\n" + std::string(9, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encodeQP(c.in), c.out);
  }
}

// Encodes each byte value alone and collects those that come back unchanged, in byte order. The
// expected count is LF, CR and space (3), '%' through '<' (24), '>' and '?' (2), A to Z (26), '_'
// (1) and a to z (26), which makes 82. The '=' byte is not in the set.
TEST(EncodeQP, LiteralSetHasItsEightyTwoBytes) {
  std::string literals;
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    if (encodeQP(in) == in) literals += in;
  }
  std::string expected = "\n\r ";
  for (char c = '%'; c <= '<'; ++c) expected += c;
  expected += ">?";
  for (char c = 'A'; c <= 'Z'; ++c) expected += c;
  expected += "_";
  for (char c = 'a'; c <= 'z'; ++c) expected += c;
  // The sort puts the expected set in ascending byte order, the order in which literals is
  // collected.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(literals.size(), 82u);
  EXPECT_EQ(literals, expected);
}

// An "=" that starts no escape and no soft break stays as it is, with what
// follows it, and decoding goes on; escapes may be lower-case.
TEST(DecodeQP, EscapesSoftBreaksAndBadEscapes) {
  // "=4" at the end and "=4g" keep their "=" because no two hex digits follow. A trailing "=" is
  // dropped. "=\r" without an LF stays. Blanks between "=" and the line end still make a soft
  // break. In "==41" only the second "=" starts an escape. "_" is left alone, since it has meaning
  // only inside a Q encoded word.
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"=41B", "AB"},          {"ab=\r\ncd", "abcd"},   {"ab=4", "ab=4"},     {"ab=4gcd", "ab=4gcd"},
      {"ab=e9cd", "ab\xe9" "cd"}, {"ab=", "ab"},         {"a_b", "a_b"},       {"=3D=0D=0A", "=\r\n"},
      {"ab=\ncd", "abcd"},     {"=\r", "=\r"},             {"ab= \t\r\ncd", "abcd"}, {"=8\r\nx", "=8\r\nx"},
      {"=s=!", "=s=!"},         {"==41", "=A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeQP(c.in), c.out);
  }
}

TEST(QuotedPrintable, RoundTripsAndPythonReadsIt) {
  // Sizes 71, 72 and 73 sit on either side of the 72-character break point. Each size also seeds
  // its own random input.
  for (const std::size_t size : {0u, 1u, 71u, 72u, 73u, 1000u, 100000u}) {
    SCOPED_TRACE(size);
    const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
    const std::string encoded = encodeQP(bytes);
    EXPECT_EQ(decodeQP(encoded), bytes);
    // Only the largest input is also read back by Python's quopri.
    if (size == 100000u) {
      EXPECT_EQ(qvtest::python("out=quopri.decodestring(data)", encoded), bytes);
    }
  }
}

// Binary data keeps its bytes through a transport that mends line ends:
// a CR or LF outside a CR LF pair is escaped, lines stay within 76
// characters, and Python reads every byte back.
TEST(EncodeQPBinary, LoneLineEndsAreEscaped) {
  // A CR LF pair passes as a line end, while a lone CR or LF is escaped. In "\r\r\n\n" the first
  // CR and the last LF are escaped and the middle pair is kept. In the last case, 70 'x' plus
  // "=0A" make 73 characters, so a soft break comes before "yz".
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"a\rb", "a=0Db"},         {"a\nb", "a=0Ab"},   {"a\r\nb", "a\r\nb"}, {"\n\r", "=0A=0D"},
      {"\r\r\n\n", "=0D\r\n=0A"}, {"x\r", "x=0D"}, {"", ""},
      // An escaped LF does not start a new line: the count goes on.
      {std::string(70, 'x') + "\n" + "yz", std::string(70, 'x') + "=0A" + "=\r\nyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encodeQPBinary(c.in), c.out);
  }
}

TEST(EncodeQPBinary, PythonReadsEveryByteBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The inputs are all 256 byte values, those values twice, 100000 random bytes, and 8 mixed
  // line-end bytes. The mixed string is built with an explicit length.
  for (const std::string& bytes : {all, all + all, randomBytes(100000, 7), std::string("\r\n\r\r\n\n\n\r", 8)}) {
    SCOPED_TRACE(bytes.size());
    const std::string encoded = encodeQPBinary(bytes);
    // Walks the encoded text line by line between CR LF pairs. When no pair is left, find gives
    // npos and min clamps it to the size. The last line is then checked, and start passes the
    // size, which ends the loop.
    for (std::size_t start = 0; start <= encoded.size();) {
      const std::size_t end = std::min(encoded.find("\r\n", start), encoded.size());
      const std::string_view line = std::string_view(encoded).substr(start, end - start);
      EXPECT_LE(line.size(), 76u);
      EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
      start = end + 2;
    }
    EXPECT_EQ(decodeQP(encoded), bytes);
    // binascii.a2b_qp is a second, independent reader of the same text.
    EXPECT_EQ(qvtest::python("import binascii\nout=binascii.a2b_qp(data)", encoded), bytes);
  }
}

// 57 bytes make exactly 76 characters (19 groups), so the line is ended: 78 in all. With 58 bytes
// the extra byte becomes a 4-character group on an unended second line: 76 + 2 + 4 = 82.
TEST(EncodeBase64, LinesOfSeventySixEndedByCrlf) {
  EXPECT_EQ(encodeBase64Lines("", 76), "");
  const std::string line57 = encodeBase64Lines(std::string(57, 'a'), 76);
  EXPECT_EQ(line57.size(), 78u);
  EXPECT_EQ(line57.substr(76), "\r\n");
  const std::string line58 = encodeBase64Lines(std::string(58, 'a'), 76);
  EXPECT_EQ(line58.substr(76, 2), "\r\n");
  EXPECT_EQ(line58.size(), 82u);
  EXPECT_EQ(line58.substr(78), "YQ==");
  // 56 bytes: the last group with its "=" fills the line, so it is ended too.
  EXPECT_EQ(encodeBase64Lines(std::string(56, 'a'), 76).substr(76), "\r\n");
  // A line length of 0 gives one unbroken line with no CR LF anywhere.
  EXPECT_EQ(encodeBase64Lines(std::string(200, 'a'), 0).find('\r'), std::string::npos);
}

TEST(EncodeBase64, MatchesPythonOnLargeInput) {
  // The size is one mebibyte plus 1234 bytes. Python's expression ends only the full 76-character
  // lines with CR LF, which is the same rule as above.
  const std::string bytes = randomBytes((1 << 20) + 1234, 5);
  const auto expected = qvtest::python(
      "s=base64.b64encode(data)\n"
      "out=b''.join(s[i:i+76]+(b'\\r\\n' if len(s[i:i+76])==76 else b'') for i in range(0,len(s),76))",
      bytes);
  ASSERT_TRUE(expected);
  const std::string encoded = encodeBase64Lines(bytes, 76);
  EXPECT_EQ(encoded, *expected);
  EXPECT_EQ(decodeBase64(encoded), bytes);
  // decodeBase64Length has to agree with the size of the decoded bytes, not just with the text
  // length.
  EXPECT_EQ(decodeBase64Length(encoded), bytes.size());
}

// Bytes outside the alphabet are skipped: CR, LF, blank, tab, 0xC3 and "!". Decoding stops at the
// first "=", so anything after it is lost. Missing padding is accepted. A single leftover
// character carries only 6 bits, so it yields no byte.
TEST(DecodeBase64, SkipsForeignBytesAndStopsAtEquals) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"QW5u", "Ann"},     {"QW\r\n5u", "Ann"},  {"Q W\t5\xC3u!", "Ann"}, {"QQ==QUJD", "A"},
      {"QUI=", "AB"},      {"QUI", "AB"},        {"QQ", "A"},             {"Q", ""},
      {"QW5u=QW5u", "Ann"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeBase64(c.in), c.out);
    EXPECT_EQ(decodeBase64Length(c.in), c.out.size());
  }
}

// The length is what the decoder yields, also where a formula based on the
// last four bytes of the text goes wrong.
TEST(DecodeBase64Length, EqualsTheDecodedSize) {
  // "AAECAw==" has 6 data characters, which is 36 bits, so it gives 4 whole bytes. An added CR LF
  // must not change that count.
  EXPECT_EQ(decodeBase64Length("AAECAw=="), 4u);
  EXPECT_EQ(decodeBase64Length("AAECAw==\r\n"), 4u);
  EXPECT_EQ(decodeBase64Length("AAEC"), 3u);
  // Sizes 0 to 399 cover every remainder modulo 3 and several full and partial lines.
  for (std::size_t size = 0; size < 400; ++size) {
    SCOPED_TRACE(size);
    const std::string bytes = randomBytes(size, static_cast<unsigned>(size) + 100);
    const std::string encoded = encodeBase64Lines(bytes, 76);
    EXPECT_EQ(decodeBase64(encoded), bytes);
    EXPECT_EQ(decodeBase64Length(encoded), size);
  }
}

// iconv gives the expected bytes for each target. Converting those bytes back to UTF-8 must then
// return the original text.
TEST(EncodeCharset, ConvertsLikeIconv) {
  struct Case {
    std::string from, to, utf8;
  } const cases[] = {
      {"UTF-8", "gbk", "\xE4\xB8\xAD\xE6\x96\x87 mail"},
      {"UTF-8", "big5", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"UTF-8", "ISO-8859-1", "caf\xC3\xA9"},
      {"UTF-8", "UTF-16LE", "a\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    const auto expected = qvtest::runFilter("iconv -f " + c.from + " -t " + c.to, c.utf8);
    ASSERT_TRUE(expected);
    EXPECT_EQ(encodeCharset(c.utf8, c.from, c.to), *expected);
    EXPECT_EQ(encodeCharset(*expected, c.to, "utf-8"), c.utf8);
  }
}

// The mail labels ks_c_5601-1987 and x-gbk are accepted. Unknown names and an empty name, as
// either source or target, give an empty string.
TEST(EncodeCharset, UnknownNamesGiveNothing) {
  // Mail labels are read under the names the converter knows them by.
  EXPECT_EQ(encodeCharset("\xC7\xD1", "ks_c_5601-1987", "utf-8"), "\xED\x95\x9C");
  EXPECT_EQ(encodeCharset("\xE4\xB8\xAD", "utf-8", "x-gbk"), "\xD6\xD0");
  EXPECT_EQ(encodeCharset("abc", "no-such", "utf-8"), "");
  EXPECT_EQ(encodeCharset("abc", "utf-8", "no-such"), "");
  EXPECT_EQ(encodeCharset("abc", "", "utf-8"), "");
}

// The euro sign becomes "EUR" in ASCII. A character that ISO-8859-1 lacks becomes "?".
TEST(EncodeCharset, TransliteratesWhatTheTargetLacks) {
  EXPECT_EQ(encodeCharset("\xE2\x82\xAC 5", "utf-8", "ascii"), "EUR 5");
  EXPECT_EQ(encodeCharset("a\xE4\xB8\xAD" "b", "utf-8", "iso-8859-1"), "a?b");
}

// Input the source charset rejects is never dropped in silence: a UTF-8
// target keeps its bytes (the page sees them as bytes), any other target
// gets U+FFFD, or "?" where it has none, for each bad sequence.
TEST(EncodeCharset, RejectedInputLeavesAMark) {
  // In the GBK case, the 0xFF between the two characters reaches the UTF-8 output as the raw byte.
  // The UTF-16LE case expects FD FF, which is U+FFFD in little-endian order. A truncated UTF-8
  // sequence at the end costs a single "?".
  const struct {
    std::string bytes, from, to, converted;
  } cases[] = {
      {"caf\xE9 cr\xE8me", "utf-8", "utf-8", "caf\xE9 cr\xE8me"},
      {"\xD6\xD0\xFF\xCE\xC4", "gbk", "utf-8", "\xE4\xB8\xAD\xFF\xE6\x96\x87"},
      {"a\xFF" "b", "utf-8", "utf-16le", std::string("a\0\xFD\xFF" "b\0", 6)},
      {"ab\xE4\xB8", "utf-8", "iso-8859-1", "ab?"},
      {"\xD6\xD0\xFF", "gbk", "big5", "\xA4\xA4?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " to " + c.to);
    EXPECT_EQ(encodeCharset(c.bytes, c.from, c.to), c.converted);
  }
}

// Each result is compared byte for byte with Python's encoding, so the shift back to the initial
// state at the end must be there too. HZ gets the Chinese-only string, and the other two get the
// string with kana.
TEST(EncodeCharset, StatefulTargetsEndInTheirInitialState) {
  struct Case {
    std::string charset, python;
  } const cases[] = {{"ISO-2022-JP", "iso2022_jp"}, {"UTF-7", "utf-7"}, {"HZ", "hz"}};
  const std::string utf8 = "mail \xE3\x81\x82\xE4\xB8\xAD";  // mail あ中
  const std::string chinese = "mail \xE4\xB8\xAD\xE6\x96\x87";  // mail 中文
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::string& text = c.charset == "HZ" ? chinese : utf8;
    const auto expected = qvtest::python("out=data.decode('utf-8').encode('" + c.python + "')", text);
    ASSERT_TRUE(expected);
    const std::string encoded = encodeCharset(text, "utf-8", c.charset);
    EXPECT_EQ(encoded, *expected);
    EXPECT_EQ(encodeCharset(encoded, c.charset, "utf-8"), text);
  }
}

TEST(EncodeCharset, LargeInput) {
  // Every byte is a valid Latin-1 character, so iconv's output is the whole expected text, at over
  // one mebibyte.
  std::string latin1 = randomBytes((1 << 20) + 77, 9);
  const auto expected = qvtest::runFilter("iconv -f latin1 -t utf-8", latin1);
  ASSERT_TRUE(expected);
  EXPECT_EQ(encodeCharset(latin1, "latin1", "utf-8"), *expected);
}

// Only blanks, tabs, CR and LF are trimmed. A vertical tab and a form feed at the ends stay.
TEST(TrimString, DropsBlanksTabsAndBreaks) {
  EXPECT_EQ(trimString(" \t\r\na b\n "), "a b");
  EXPECT_EQ(trimString(" \r\n"), "");
  EXPECT_EQ(trimString("\va\f"), "\va\f");
}

// The display name is trimmed, any surrounding quotes are removed, and it is written as a
// double-quoted B word. A bare address, or an empty name, gives the address alone. Without a
// closing ">" the whole input becomes one word. An empty "<>" leaves the name alone. With two
// addresses, the last bracketed one is used and any tail after it is dropped.
TEST(EncodeMailbox, Table) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"Ann <ann@example.com>", "\"=?UTF-8?B?QW5u?=\" <ann@example.com>"},
      {"ann@example.com", "ann@example.com"},
      {"  <ann@example.com> ", "ann@example.com"},
      {"\"Ann\" <ann@example.com>", "\"=?UTF-8?B?QW5u?=\" <ann@example.com>"},
      {"'Ann' < ann@example.com >", "\"=?UTF-8?B?QW5u?=\" <ann@example.com>"},
      {"\" Ann \"<a@b>", "\"=?UTF-8?B?QW5u?=\" <a@b>"},
      {"\"\" <ann@example.com>", "ann@example.com"},
      {"Ann <", "=?UTF-8?B?QW5uIDw=?="},
      {"Ann <ann", "=?UTF-8?B?QW5uIDxhbm4=?="},
      {"Ann <> x", "=?UTF-8?B?QW5u?="},
      {"A <x> B <ann@example.com> tail", "\"=?UTF-8?B?QSA8eD4gQg==?=\" <ann@example.com>"},
      {"\"Ann' <a@b>", "\"=?UTF-8?B?IkFubic=?=\" <a@b>"},
      {" \r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encodeMailbox(c.in), c.out);
  }
}

// An empty subject still gives an empty B word. 500 characters stay in one word with no folding,
// and that word decodes back to the same text.
TEST(EncodeSubject, OneWordNeverSplit) {
  EXPECT_EQ(encodeSubject(""), "=?UTF-8?B?" "?=");
  const std::string subject(500, 's');
  const std::string word = encodeSubject(subject);
  EXPECT_EQ(word.find("\r\n"), std::string::npos);
  EXPECT_EQ(decodeEncodedWords(word), subject);
}

// "=?UTF-8?Q?x" has no "?=", so it is not a word, and the blank before it stays. Likewise
// "=?UTF-8?B" stays as plain text.
TEST(DecodeEncodedWords, Table) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      // Blanks between adjacent words go; blanks beside other text stay.
      {"=?UTF-8?B?QW5u?= =?UTF-8?B?Qm9i?=", "AnnBob"},
      {"=?UTF-8?B?QW5u?=\r\n =?UTF-8?B?Qm9i?=", "AnnBob"},
      {"=?UTF-8?B?QW5u?= and =?UTF-8?B?Qm9i?=", "Ann and Bob"},
      {"=?ISO-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
      {"Re: =?gb2312?B?1tDOxA==?= x", "Re: \xE4\xB8\xAD\xE6\x96\x87 x"},
      // The encoding letter in lower case.
      {"a =?UTF-8?b?QW5u?= =?UTF-8?q?Bob?=", "a AnnBob"},
      {"=?UTF-8?B?QW5u?= =?UTF-8?Q?x", "Ann =?UTF-8?Q?x"},
      // An unknown charset: bytes that are UTF-8 are read as UTF-8.
      {"x =?no-such?B?QW5u?= y", "x Ann y"},
      {"=?UTF-8?Q?a_b?=", "a b"},
      {"=?utf-8?q?caf=c3=a9?=", "caf\xC3\xA9"},
      // Each word in its own charset.
      {"=?iso-8859-1?q?caf=E9?= and =?utf-8?q?=E2=82=AC?=", "caf\xC3\xA9 and \xE2\x82\xAC"},
      // Labels mail programs write that converters do not know.
      {"=?ks_c_5601-1987?B?x9Gx27i7?=", "\xED\x95\x9C\xEA\xB8\x80\xEB\xA7\x90"},
      {"=?x-gbk?B?1tDOxA==?=", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"=?x-sjis?B?gqA=?=", "\xE3\x81\x82"},
      // Mislabelled: bytes not valid in their charset, and not UTF-8 either.
      {"=?utf-8?Q?caf=E9.txt?=", "caf\xC3\xA9.txt"},
      {"=? plain =?UTF-8?B?QW5u?=", "=? plain Ann"},
      {"plain", "plain"},
      {"=?UTF-8?B?" "?=", ""},
      {"=?UTF-8?B", "=?UTF-8?B"},
      {"=?HZ?B?fntWUH59?=", "\xE4\xB8\xAD"},
      // Text that only looks like a word, a blank or a line break inside it,
      // stays as it is; an "=" without two hex digits in a Q word too.
      {"=?utf-8?q?hello world?=", "=?utf-8?q?hello world?="},
      {"=?utf-8?b?w6k= ?=", "=?utf-8?b?w6k= ?="},
      {"=?utf 8?q?x?=", "=?utf 8?q?x?="},
      {"Why =?Is it?b? or not?= so", "Why =?Is it?b? or not?= so"},
      {"=?utf-8?q?a?= =?utf-8?q?b\r\n c?=", "a =?utf-8?q?b\r\n c?="},
      {"=?utf-8?q?a=8x?=", "a=8x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decodeEncodedWords(c.in), c.out);
  }
}

// Python's header parser reads the same text from well-formed values.
TEST(DecodeEncodedWords, AsPythonReadsThem) {
  const std::string values[] = {
      "=?UTF-8?B?QW5u?= =?UTF-8?B?Qm9i?=",
      "=?UTF-8?B?QW5u?=\r\n =?UTF-8?B?Qm9i?=",
      "=?UTF-8?B?QW5u?= and =?UTF-8?B?Qm9i?=",
      "Re: =?gb2312?B?1tDOxA==?= x",
      "a =?UTF-8?b?QW5u?= =?UTF-8?q?Bob?=",
      "=?UTF-8?Q?a_b?=",
      "=?utf-8?q?caf=c3=a9?=",
      "=?iso-8859-1?q?caf=E9?= and =?utf-8?q?=E2=82=AC?=",
      "=?ks_c_5601-1987?B?x9Gx27i7?=",
      "=?iso-2022-jp?B?GyRCRnxLXDhsGyhC?= =?utf-8?B?w6k=?=",
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    // Python builds a one-header message, reads the Subject as a string and returns it as UTF-8.
    // Encoded-word decoding must match that reading.
    const auto python = qvtest::python(
        "from email import message_from_bytes, policy\n"
        "out = str(message_from_bytes(b'Subject: ' + data + b'\\r\\n\\r\\n', policy=policy.default)['Subject'])"
        ".encode('utf-8')",
        value);
    ASSERT_TRUE(python);
    EXPECT_EQ(decodeEncodedWords(value), *python);
  }
}

TEST(BinaryStrings, BytesAndUnits) {
  // Each 16-bit unit keeps only its low byte, so U+0161 gives 0x61 ("a"). Each byte becomes a unit
  // from 0 to 255.
  EXPECT_EQ(binaryStringToBytes(u"\u0161\u00FFa"), "a\xFF" "a");
  EXPECT_EQ(bytesToBinaryString(std::string_view("\x00\xFF", 2)), std::u16string(u"\u0000\u00FF", 2));
  const std::string all = randomBytes(1000, 1);
  EXPECT_EQ(binaryStringToBytes(bytesToBinaryString(all)), all);
}

TEST(PackedStrings, PackAndUnpack) {
  // Packing puts two bytes in one unit, the first byte low. An odd count leaves the last unit's
  // high byte zero, and any high byte of an input unit is dropped: 0xFF56 gives 0x56. Unpacking
  // always yields two units per unit, so 1001 bytes come back with one trailing zero unit.
  EXPECT_EQ(packBinaryString(u"abc"), (std::u16string{0x6261, 0x0063}));
  EXPECT_EQ(unpackToBinaryString(std::u16string{0x6261, 0x0063}), (std::u16string{0x61, 0x62, 0x63, 0x00}));
  EXPECT_EQ(unpackToBinaryString(std::u16string{0x80FF}), (std::u16string{0x00FF, 0x0080}));
  EXPECT_EQ(packBinaryString(std::u16string{0x1234, 0xFF56}), (std::u16string{0x5634}));
  EXPECT_EQ(packBinaryString(u""), u"");
  const std::u16string binary = bytesToBinaryString(randomBytes(1001, 2));
  EXPECT_EQ(unpackToBinaryString(packBinaryString(binary)), binary + u'\0');
}

}  // namespace

namespace {

TEST(Base64Decoder, SameBytesHoweverTheTextIsCut) {
  // 200000 is 2 more than a multiple of 3, so the text ends with one "=". The added "=ignored"
  // must then yield nothing. Chunks of 1 and 3 cut the text inside groups and inside CR LF pairs.
  const std::string bytes = randomBytes(200000, 21);
  const std::string text = encode::encodeBase64Lines(bytes, 76) + "=ignored";
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
    SCOPED_TRACE(chunk);
    encode::Base64Decoder decoder;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      decoder.decode(std::string_view(text).substr(at, chunk), out);
    }
    // finish follows the last chunk. Only after it are ended() and the full output checked.
    decoder.finish(out);
    EXPECT_TRUE(decoder.ended());
    EXPECT_EQ(out, bytes);
  }
}

}  // namespace

namespace {

// The charset names the plug-in's code-page table knows, and code page
// numbers, all reach a converter.
TEST(EncodeCharset, TableNamesAndCodePageNumbers) {
  // Names and Windows code page numbers are checked against the Python codec given for each. 936
  // is gbk, 950 big5, 65000 utf-7, 65001 utf-8 and 52936 hz.
  const std::string utf8 = "mail \xE4\xB8\xAD\xE6\x96\x87";  // mail 中文
  struct Case {
    std::string charset, python;
  } const cases[] = {
      {"gb2312", "gb2312"}, {"gbk", "gbk"},     {"gb18030", "gb18030"}, {"big5", "big5"},
      {"UTF-7", "utf-7"},   {"UTF-8", "utf-8"}, {"HZ", "hz"},           {"936", "gbk"},
      {"950", "big5"},      {"65000", "utf-7"}, {"65001", "utf-8"},     {"52936", "hz"},
  };
  // One python run for the whole table: each encoding as a Base64 line.
  std::string codecs;
  // Builds the list literal of codec names for Python; a trailing comma is valid in it.
  for (const auto& c : cases) codecs += "'" + c.python + "',";
  const auto lines = qvtest::python(
      "out=b'\\n'.join(base64.b64encode(data.decode('utf-8').encode(c)) for c in [" + codecs + "])", utf8);
  ASSERT_TRUE(lines);
  std::size_t at = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    // Base64 text never holds a newline, so splitting Python's output at '\n' recovers each
    // encoding in table order. The last line has no '\n', and min clamps npos to the end.
    const std::size_t end = std::min(lines->find('\n', at), lines->size());
    const std::string expected = encode::decodeBase64(lines->substr(at, end - at));
    at = end + 1;
    EXPECT_EQ(encode::encodeCharset(utf8, "utf-8", c.charset), expected);
    EXPECT_EQ(encode::encodeCharset(expected, c.charset, "utf-8"), utf8);
  }
  // "1252" is read as the Windows code page, where 0xE9 is é. An unknown number such as 4242 gives
  // an empty string.
  EXPECT_EQ(encode::encodeCharset("caf\xE9", "1252", "utf-8"), "caf\xC3\xA9");
  EXPECT_EQ(encode::encodeCharset("abc", "utf-8", "4242"), "");
}

}  // namespace
