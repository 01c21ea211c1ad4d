/*
 * Checks the plug-in's conversions between UTF-16 text and WTF-8 bytes, which unlike strict UTF-8
 * can carry unpaired surrogates. Well-formed text must match base::wideToUtf8 byte for byte and
 * round-trip. Lone surrogates must survive a round trip and be reported by hasLoneSurrogate.
 * Surrogate halves encoded apart must read back and be joined again, and bad bytes must decode to
 * U+FFFD.
 */
#include "platform/fb/npapi/Wtf8.h"

#include <gtest/gtest.h>

#include "platform/base/utf.h"

namespace {

using FB::Npapi::hasLoneSurrogate;
using FB::Npapi::wideToCesu8;
using FB::Npapi::wideToWtf8;
using FB::Npapi::wtf8ToWide;

TEST(Wtf8, WellFormedTextIsPlainUtf8) {
  const std::u16string table[] = {u"", u"abc", u"äöü €", u"\U0001F600 x", u"\u4e2d\u6587"};
  for (const auto& text : table) {
    SCOPED_TRACE(base::wideToUtf8(text));
    EXPECT_EQ(wideToWtf8(text), base::wideToUtf8(text));
    EXPECT_EQ(wtf8ToWide(wideToWtf8(text)), text);
    EXPECT_FALSE(hasLoneSurrogate(wideToWtf8(text)));
  }
}

TEST(Wtf8, LoneSurrogatesRoundTrip) {
  // The last row puts a low surrogate before a high one; in that order they form no pair, so both
  // stay lone units.
  const std::u16string table[] = {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDFFF)),
                                  u"a" + std::u16string(1, char16_t(0xDC00)) + u"\U0001F600",
                                  std::u16string{char16_t(0xDC00), char16_t(0xD800)}};
  for (const auto& text : table) {
    SCOPED_TRACE(text.size());
    const std::string bytes = wideToWtf8(text);
    EXPECT_TRUE(hasLoneSurrogate(bytes));
    EXPECT_EQ(wtf8ToWide(bytes), text);
  }
}

TEST(Wtf8, EachUnitOnItsOwnReadsBackAsTheSameUnits) {
  const std::u16string text = u"x\U0001F600" + std::u16string(1, char16_t(0xD801));
  const std::string cesu = wideToCesu8(text);
  // 'x' takes one byte, and the two halves of the pair and the lone unit each take three bytes
  // when encoded on their own.
  EXPECT_EQ(cesu.size(), 1u + 3 + 3 + 3);
  EXPECT_EQ(wtf8ToWide(cesu), text);
  // Joined again into one four-byte sequence for the plug-in.
  EXPECT_EQ(wideToWtf8(wtf8ToWide(cesu)), "x\xF0\x9F\x98\x80\xED\xA0\x81");
}

TEST(Wtf8, MalformedBytesBecomeReplacementCharacters) {
  const struct {
    std::string in;
    std::u16string out;
  } table[] = {{"\xFF", u"\uFFFD"}, {"a\xC3", u"a\uFFFD"}, {"\xC0\x80", u"\uFFFD\uFFFD"}, {"\xE2\x82", u"\uFFFD\uFFFD"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(wtf8ToWide(row.in), row.out);
  }
}

}  // namespace
