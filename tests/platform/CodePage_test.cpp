/*
 * Tests the code page helpers: codePageCharset maps a Windows code page number to a charset name,
 * with 0 giving UTF-8, while multiByteToWide and wideToMultiByte convert between bytes and UTF-16.
 * An unknown code page gives an empty result either way. Decoding fails outright on invalid or
 * truncated input. Encoding writes a question mark for each character the code page lacks, and
 * round trips must match bytes produced by the iconv command.
 */
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "tests/support/Oracle.h"

namespace {

TEST(CodePage, CharsetNames) {
  struct Case {
    uint32_t codePage;
    std::string charset;
  } const cases[] = {
      {936, "CP936"},   {950, "CP950"}, {65000, "UTF-7"}, {65001, "UTF-8"},
      {52936, "HZ"},    {1252, "CP1252"}, {0, "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(win::codePageCharset(c.codePage), c.charset);
  }
}

TEST(CodePage, BytesToWideAgainstIconv) {
  struct Case {
    uint32_t codePage;
    std::string iconvName, utf8;
  } const cases[] = {
      {936, "CP936", "\xE4\xB8\xAD\xE6\x96\x87 text \xE2\x82\xAC"},  // 中文 text €
      {950, "CP950", "\xE4\xB8\xAD\xE6\x96\x87"},
      {1252, "CP1252", "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {65000, "UTF-7", "a+b \xE4\xB8\xAD"},
      {65001, "UTF-8", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iconvName);
    // Each UTF-8 sample is encoded by iconv, decoded here and compared with a direct UTF-8
    // conversion, then encoded again and compared with iconv byte for byte.
    const auto bytes = qvtest::runFilter("iconv -f UTF-8 -t " + c.iconvName, c.utf8);
    ASSERT_TRUE(bytes);
    const auto wide = win::multiByteToWide(c.codePage, *bytes);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, base::utf8ToWide(c.utf8));
    EXPECT_EQ(win::wideToMultiByte(c.codePage, *wide), *bytes);
  }
}

TEST(CodePage, HzBothWays) {
  const std::u16string wide = u"a\u4e2d~b";
  // In HZ the tilde in the text is written doubled, and the Chinese character sits between the
  // shift sequences.
  EXPECT_EQ(win::wideToMultiByte(win::kCodePageHz, wide), "a~{VP~}~~b");
  EXPECT_EQ(win::multiByteToWide(win::kCodePageHz, "a~{VP~}~~b"), wide);
}

TEST(CodePage, InvalidBytesFailTheWholeConversion) {
  for (const std::string bad : {"\xD6", "a\xFF", "\x81\x20"}) {
    SCOPED_TRACE(bad);
    // A single bad sequence gives no result at all, not the part decoded before it.
    EXPECT_FALSE(win::multiByteToWide(936, bad));
  }
  EXPECT_FALSE(win::multiByteToWide(65001, "\xC3"));
  EXPECT_FALSE(win::multiByteToWide(4242, "a"));
  EXPECT_EQ(win::multiByteToWide(936, ""), u"");
  // Embedded zeros pass through as zero units, and the length of 3 is kept.
  EXPECT_EQ(win::multiByteToWide(936, std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(CodePage, MissingCharactersBecomeQuestionMarks) {
  EXPECT_EQ(win::wideToMultiByte(1252, u"a\u4e2db"), "a?b");
  EXPECT_EQ(win::wideToMultiByte(936, u"\u0e01x"), "?x");
  EXPECT_EQ(win::wideToMultiByte(65001, std::u16string(1, char16_t(0xDC00))), "?");
  EXPECT_FALSE(win::wideToMultiByte(4242, u"a"));
}

TEST(CodePage, StatefulCodePagesEndInTheirInitialState) {
  // Encoding to UTF-7 ends the shifted run with its closing "-", leaving the output in its initial
  // state.
  EXPECT_EQ(win::wideToMultiByte(65000, u"\u4e2d"), "+Ti0-");
}

}  // namespace
