/*
 * Exercises CharsetConverter through a helper that opens a converter for a target and source
 * charset, converts one input into a byte string and, by default, lets finish append any closing
 * output. The tests cover which charset names open. They check that a stopped conversion keeps the
 * bytes made before the stop, that finish closes stateful targets, that very large output matches
 * the iconv command, and that a set replacement stands in for UTF-16 characters the target lacks.
 */
#include "platform/win/CharsetConverter.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/Oracle.h"

namespace {

using win::CharsetConverter;
using win::ConvertStatus;

struct Converted {
  ConvertStatus status;
  std::string bytes;
};

// A converter that fails to open counts as a test failure and yields Invalid with no bytes, so the
// caller's checks still run instead of touching a null converter.
Converted convert(std::string_view to, std::string_view from, std::string_view in, bool finish = true) {
  auto converter = CharsetConverter::open(to, from);
  EXPECT_TRUE(converter) << to << " <- " << from;
  if (!converter) return {ConvertStatus::Invalid, {}};
  // Done is only a placeholder; convert's return value replaces it on the next line.
  Converted result{ConvertStatus::Done, {}};
  result.status = converter->convert(in, result.bytes);
  if (finish) converter->finish(result.bytes);
  return result;
}

// Both names must be known for open to succeed: an unknown name with suffixes, an empty name or
// suffixes alone all fail, while a lower-case name with suffixes opens.
TEST(CharsetConverter, UnknownNamesDoNotOpen) {
  EXPECT_FALSE(CharsetConverter::open("UTF-8", "no-such-charset"));
  EXPECT_FALSE(CharsetConverter::open("no-such-charset//TRANSLIT//IGNORE", "UTF-8"));
  EXPECT_FALSE(CharsetConverter::open("UTF-8", ""));
  EXPECT_FALSE(CharsetConverter::open("//TRANSLIT", "UTF-8"));
  EXPECT_TRUE(CharsetConverter::open("utf-8//TRANSLIT//IGNORE", "iso-8859-1"));
}

TEST(CharsetConverter, StopsAndKeepsWhatWasConverted) {
  struct Case {
    std::string to, from, in;
    ConvertStatus status;
    std::string out;
  } const cases[] = {
      {"UTF-8", "ISO-8859-1", "a\xE9", ConvertStatus::Done, "a\xC3\xA9"},
      {"UTF-8", "UTF-8", "ab\xFF" "cd", ConvertStatus::Invalid, "ab"},
      {"UTF-8", "UTF-8", "ab\xC3", ConvertStatus::Incomplete, "ab"},
      {"UTF-8//IGNORE", "UTF-8", "ab\xFF" "cd", ConvertStatus::Done, "abcd"},
      {"ASCII//TRANSLIT//IGNORE", "UTF-8", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC", ConvertStatus::Done,
       "\"q\" EUR"},
      {"UTF-8//TRANSLIT//IGNORE", "UTF-8", "ab\xC3", ConvertStatus::Incomplete, "ab"},
  };
  // Each case also runs finish, so expecting just "ab" after an Incomplete stop shows that finish
  // emits nothing for the truncated tail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to + " <- " + c.from + ": " + c.in);
    const Converted got = convert(c.to, c.from, c.in);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.bytes, c.out);
  }
}

TEST(CharsetConverter, FinishClosesStatefulTargets) {
  struct Case {
    std::string to, utf8, expected;
  } const cases[] = {
      {"ISO-2022-JP", "a\xE3\x81\x82", "a\x1b$B$\"\x1b(B"},
      {"UTF-7", "\xE4\xB8\xAD", "+Ti0-"},
      {"HZ", "a\xE4\xB8\xAD", "a~{VP~}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    // Without finish the output must differ from the expected text, so the closing sequence comes
    // from finish and not from convert.
    const Converted open = convert(c.to, "UTF-8", c.utf8, false);
    EXPECT_NE(open.bytes, c.expected);
    EXPECT_EQ(convert(c.to, "UTF-8", c.utf8).bytes, c.expected);
  }
}

// Output much larger than the first guess of six bytes per input byte makes
// the buffer grow many times, past the 1 MiB step.
TEST(CharsetConverter, GrowsPastTheFirstGuessOnLargeInput) {
  // The fixed seed makes the 3 MiB input the same on every run.
  std::mt19937 random(11);
  std::string latin1(3 << 20, '\0');
  for (char& c : latin1) c = static_cast<char>(0x80 + random() % 0x80);
  const Converted got = convert("UTF-8", "ISO-8859-1", latin1);
  ASSERT_EQ(got.status, ConvertStatus::Done);
  // The expected bytes come from the iconv command run as a filter; the test stops if that command
  // yields nothing.
  const auto expected = qvtest::runFilter("iconv -f ISO-8859-1 -t UTF-8", latin1);
  ASSERT_TRUE(expected);
  EXPECT_EQ(got.bytes, *expected);
}

TEST(CharsetConverter, ReplacesUnconvertibleUtf16Characters) {
  auto converter = CharsetConverter::open("ISO-8859-1", "UTF-16LE");
  ASSERT_TRUE(converter);
  // The replacement is given in the source encoding, two bytes long, and each of the three
  // unconvertible items becomes one question mark in the output.
  converter->replaceUnconvertibleWith(std::string("?\0", 2));
  // a, U+4E2D, a surrogate pair, a lone surrogate, b
  const std::string utf16("a\0\x2D\x4E\x3D\xD8\x00\xDE\x00\xD8" "b\0", 12);
  std::string out;
  EXPECT_EQ(converter->convert(utf16, out), ConvertStatus::Done);
  EXPECT_EQ(out, "a???b");
}

}  // namespace
