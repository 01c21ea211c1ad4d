/*
 * Tests the coder that writes text as RFC 2047 encoded words ("=?charset?B|Q?…?=") and reads them
 * back, recording the charset they name. Encoding splits into words of at most 75 characters,
 * joined by CRLF and a blank, and never ends a word inside a UTF-8 or double-byte character; an
 * empty charset, or one longer than 60 characters, leaves the text plain. Decoding drops the
 * whitespace between adjacent words and leaves anything that is not a well-formed word untouched.
 * Python's email.header checks that other readers accept the output.
 */
#include "mail/mime/CMimeEncodedWord.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mime/MimeTestSupport.h"

namespace {

// Every encoding through this helper also asserts the length bound, so each test that calls it
// checks the bound as well.
std::string encodeWords(std::string_view in, std::string charset, char letter) {
  CMimeEncodedWord coder(std::move(charset), letter);
  bool within = false;
  std::string out = mimetest::runCoder(coder, in, true, &within);
  EXPECT_TRUE(within);
  return out;
}

// charset is read from the coder after decoding, so it holds whatever the decoded words named, or
// stays empty.
std::string decodeWords(std::string_view in, std::string* charset = nullptr) {
  CMimeEncodedWord coder;
  std::string out = mimetest::runCoder(coder, in, false);
  if (charset) *charset = coder.charset;
  return out;
}

// The words of an encoded run, each on a line of its own.
std::vector<std::string> splitOnBlank(const std::string& s) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t at = s.find("\r\n "); at != std::string::npos; at = s.find("\r\n ", start)) {
    words.push_back(s.substr(start, at - start));
    start = at + 3;
  }
  words.push_back(s.substr(start));
  return words;
}

// For UTF-8, a 45-byte share encodes to 60 base64 characters plus the 12 of "=?UTF-8?B?" and "?=",
// which makes 72, within 75; 150 ASCII bytes thus split as 45, 45, 45 and 15.
TEST(EncodedWordEncode, OneHundredFiftyBytesMakeFourBWords) {
  const std::string text(150, '\xe9');  // not UTF-8: cut anywhere
  const auto words = splitOnBlank(encodeWords(text, "ISO-8859-1", 'B'));
  ASSERT_EQ(words.size(), 4u);
  for (std::size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(words[i].substr(0, 15), "=?ISO-8859-1?B?");
    EXPECT_LE(words[i].size(), 75u);
  }
  const std::string utf8Words = encodeWords(std::string(150, 'a') + "", "UTF-8", 'B');
  const auto sizes = splitOnBlank(utf8Words);
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_EQ(decodeWords(sizes[0]).size(), 45u);
  EXPECT_EQ(decodeWords(sizes[1]).size(), 45u);
  EXPECT_EQ(decodeWords(sizes[2]).size(), 45u);
  EXPECT_EQ(decodeWords(sizes[3]).size(), 15u);
}

TEST(EncodedWordEncode, OneHundredFiftyUtf8BytesSplitFortyFiveEach) {
  std::string text;
  while (text.size() < 150) text += "\xe4\xb8\xad";  // three-byte characters: 45 bytes hold 15
  const auto words = splitOnBlank(encodeWords(text, "UTF-8", 'B'));
  ASSERT_EQ(words.size(), 4u);
  const std::size_t sizes[] = {45, 45, 45, 15};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // A word's size is 12 frame characters plus 4 for every started 3 bytes: 45 bytes give 72, and
    // the last 15 bytes give 32.
    EXPECT_EQ(words[i].size(), 12u + (sizes[i] + 2) / 3 * 4);
    EXPECT_EQ(decodeWords(words[i]).size(), sizes[i]);
  }
}

// With two-byte characters, 45 bytes would end inside the 23rd, so each full word takes 44 bytes
// (22 characters); three such words leave 150 − 132 = 18 bytes for the last.
TEST(EncodedWordEncode, TwoByteUtf8CharactersMoveWholeToTheNextWord) {
  std::string text;
  while (text.size() < 150) text += "\xc3\xa9";  // 45 would split the 23rd character
  const auto words = splitOnBlank(encodeWords(text, "UTF-8", 'B'));
  ASSERT_EQ(words.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(decodeWords(words[i]).size(), 44u);
  EXPECT_EQ(decodeWords(words[3]).size(), 18u);
}

TEST(EncodedWordEncode, QWordsEscapeBlanksAndSpecials) {
  // In Q words, blank, '=', '?', '_' and 8-bit bytes are written as =XX; with an empty charset the
  // text stays plain, and empty input yields nothing.
  EXPECT_EQ(encodeWords("a b=c?d_e\xe9", "UTF-8", 'Q'), "=?UTF-8?Q?a=20b=3Dc=3Fd=5Fe=E9?=");
  EXPECT_EQ(encodeWords("plain", "", 'Q'), "plain");
  EXPECT_EQ(encodeWords("", "UTF-8", 'B'), "");
}

TEST(EncodedWordEncode, NoWordLongerThanSeventyFive) {
  // A 60-character charset still encodes: its frame "=?" + 60 + "?B?" + "?=" takes 67 characters,
  // leaving 8 for the encoded text.
  for (const std::string& charset :
       std::vector<std::string>{"UTF-8", "ISO-8859-1", "GB18030", std::string(60, 'x')}) {
    for (char letter : {'B', 'Q'}) {
      SCOPED_TRACE(charset + letter);
      const std::string out = encodeWords(mimetest::randomBytes(1000, 4), charset, letter);
      for (const auto& w : splitOnBlank(out)) EXPECT_LE(w.size(), 75u) << w;
    }
  }
}

// Python decodes each word's bytes with strict UTF-8, so a word ending inside a character would
// fail there; the B words and then the Q words, joined, must give the text twice.
TEST(EncodedWordEncode, Utf8CharactersAreNeverSplit) {
  // Four-byte and three-byte characters, so no share of 45 bytes ends cleanly.
  std::string text;
  while (text.size() < 400) text += "\xf0\x9f\x98\x80\xe4\xb8\xad\xc3\xa9";
  std::vector<std::string> words;
  for (char letter : {'B', 'Q'}) {
    for (const auto& w : splitOnBlank(encodeWords(text, "UTF-8", letter))) words.push_back(w);
  }
  // Each word on its own must decode as valid UTF-8.
  const auto checked = mimetest::pythonMap(
      "lambda x: b''.join(p if isinstance(p, bytes) else p.encode() for p, c in "
      "email.header.decode_header(x.decode()))"
      ".decode('utf-8').encode('utf-8')",
      words);
  ASSERT_EQ(checked.size(), words.size());
  std::string joined;
  for (const auto& w : words) joined += decodeWords(w);
  EXPECT_EQ(joined, text + text);
}

// In GBK a byte of 0x81 or more leads a two-byte character, so walking each word's bytes must land
// exactly on its end.
TEST(EncodedWordEncode, DoubleByteCharactersAreNeverSplit) {
  std::string text;
  while (text.size() < 300) text += "a\xb0\xa1\xc4\xe3";  // one ASCII, two GBK characters
  for (char letter : {'B', 'Q'}) {
    SCOPED_TRACE(letter);
    for (const auto& w : splitOnBlank(encodeWords(text, "GBK", letter))) {
      const std::string bytes = decodeWords(w);
      // Walk the word's bytes as GBK: a lead byte must have its partner.
      std::size_t i = 0;
      while (i < bytes.size()) i += static_cast<unsigned char>(bytes[i]) >= 0x81 ? 2 : 1;
      EXPECT_EQ(i, bytes.size()) << w;
    }
  }
}

// Charsets of 61 to 70 characters are not used: the length query reports the input's 3 bytes, and
// Q encoding returns the input unchanged.
TEST(EncodedWordEncode, LongCharsetIsIgnored) {
  for (std::size_t len = 61; len <= 70; ++len) {
    SCOPED_TRACE(len);
    CMimeEncodedWord coder(std::string(len, 'c'), 'B');
    const std::string in = "\xe9t\xe9";
    coder.SetInput(in.data(), 3);
    EXPECT_EQ(coder.GetEncodedLength(), 3);
    EXPECT_EQ(encodeWords(in, std::string(len, 'c'), 'Q'), in);
  }
}

// The lengths run from 3 to 597 random bytes, over known, unknown ("x"), stateful ("hz") and wide
// ("utf-16") charsets; every output must decode back to the input bytes.
TEST(EncodedWordEncode, OutputWithinLengthBoundOverRandomInput) {
  for (std::uint32_t seed = 1; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    const std::string in = mimetest::randomBytes(seed * 3, seed);
    for (const char* cs : {"UTF-8", "GBK", "GB18030", "x", "shift_jis", "euc-kr", "big5", "gb2312", "iso-8859-1",
                           "hz", "utf-16"}) {
      for (char letter : {'B', 'Q'}) {
        const std::string out = encodeWords(in, cs, letter);  // checks the bound
        EXPECT_EQ(decodeWords(out), in);
      }
    }
  }
}

// Bytes with shift bytes in them (ESC, SO, SI) that are characters of
// their own in a charset without shift states come back as they were.
TEST(EncodedWordEncode, ShiftBytesOfStatelessCharsetsComeBackAsTheyWere) {
  // The input holds ESC, SO and SI bytes and an ESC "$B" sequence, which must survive a round trip
  // under each charset.
  const std::string in = "\x1b\x0e\xed\x40\xfa\x40 \x81\x40\x1b$B\x0f\xa4\xa1";
  for (const char* cs : {"shift_jis", "euc-kr", "big5", "gb2312", "UTF-8", "iso-8859-1"}) {
    for (char letter : {'B', 'Q'}) {
      SCOPED_TRACE(std::string(cs) + letter);
      EXPECT_EQ(decodeWords(encodeWords(in, cs, letter)), in);
    }
  }
}

struct DecodeCase {
  std::string in, out, charset;
};

// Both the decoded text and the charset the coder recorded are compared, and the charset starts
// out empty.
void expectDecodes(std::initializer_list<DecodeCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string charset;
    EXPECT_EQ(decodeWords(c.in, &charset), c.out);
    EXPECT_EQ(charset, c.charset);
  }
}

// In the first case the blank, CRLF and tab between two adjacent words are dropped; in Q words '_'
// becomes a blank. An unknown encoding letter leaves the word as text but still records its
// charset.
TEST(EncodedWordDecode, Examples) {
  expectDecodes({
      {"=?utf-8?b?w6k=?= \r\n\t=?UTF-8?B?w6g=?=", "\xc3\xa9\xc3\xa8", "utf-8"},
      {"=?ISO-8859-1?Q?a_b=E9?=", "a b\xe9", "ISO-8859-1"},
      {"plain =? text", "plain =? text", ""},
      {"a =?x?z?abc?= b", "a =?x?z?abc?= b", "x"},  // unknown letter: plain, charset kept
      {"pre =?UTF-8?Q?x?= post", "pre x post", "UTF-8"},
      {"=?UTF-8?B?YWJj", "abc", "UTF-8"},  // no "?=": the text runs to the end
      {"=?", "=?", ""},
      {"=?a?", "=?a?", ""},
  });
}

// A "word" with a blank or a line break inside is no encoded word: text
// that happens to hold "=?" and "?=" stays as it is, and names no charset.
// Inside a Q word an "=" without two hex digits stays as it is.
TEST(EncodedWordDecode, WordsHoldingBlanksAreText) {
  // The first word decodes and the blank after it is kept, because what follows holds a blank and
  // so is text; the charset comes from the first word.
  expectDecodes({
      {"=?utf-8?q?hello world?=", "=?utf-8?q?hello world?=", ""},
      {"=?utf-8?b?w6k= ?=", "=?utf-8?b?w6k= ?=", ""},
      {"=?utf 8?q?x?=", "=?utf 8?q?x?=", ""},
      {"a =?utf-8?q?x\r\n y?= b", "a =?utf-8?q?x\r\n y?= b", ""},
      {"Why =?Is it?b? or not?= so", "Why =?Is it?b? or not?= so", ""},
      {"=?utf-8?q?a?= =?utf-8?q?b c?=", "a =?utf-8?q?b c?=", "utf-8"},
      {"=?utf-8?q?a=8?=", "a=8", "utf-8"},
      {"=?utf-8?q?a=8x_b?=", "a=8x b", "utf-8"},
  });
}

TEST(EncodedWordDecode, LongCharsetIsNotRecorded) {
  std::string charset = "set";
  // The charset starts as "set"; the word with a 61-character charset still decodes to "a" but is
  // not recorded, so the later UTF-8 word sets it, and the blank between the two words is dropped.
  const std::string in = "=?" + std::string(61, 'c') + "?B?YQ==?= =?UTF-8?B?Yg==?=";
  EXPECT_EQ(decodeWords(in, &charset), "ab");
  EXPECT_EQ(charset, "UTF-8");
}

TEST(EncodedWordDecode, PythonReadsWhatWeWrite) {
  std::vector<std::string> inputs, encoded;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    inputs.push_back(mimetest::randomBytes(seed * 11, seed));
    // Odd seeds give B words and even seeds Q words, so Python's decode_header reads both forms of
    // random ISO-8859-1 bytes.
    encoded.push_back(encodeWords(inputs.back(), "ISO-8859-1", seed % 2 ? 'B' : 'Q'));
  }
  const auto back = mimetest::pythonMap(
      "lambda x: b''.join(p for p, c in email.header.decode_header(x.decode()))", encoded);
  ASSERT_EQ(back.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i], inputs[i]);
  }
}

}  // namespace
