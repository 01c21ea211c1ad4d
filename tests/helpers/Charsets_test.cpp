/*
 * Table tests for two charset helpers: mapping a charset name or number to a Windows code page,
 * and converting code page 936 bytes to UTF-16. A round trip on random text checks the converter
 * against an external cp936 encoder.
 */
#include "helpers/Charsets.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/base/utf.h"
#include "tests/support/Oracle.h"

namespace {

// Only names spelled exactly as listed map to their pages. Other letter cases, trailing spaces,
// unknown names and empty input give 65001. Numbers parse like strtol: leading whitespace and a
// sign are accepted and parsing stops at the first non-digit, so 12a34 gives 12. Zero gives 65001,
// negatives wrap to unsigned, and out-of-range values saturate.
TEST(CharsetToCodePage, NamesAndNumbers) {
  struct Case {
    std::string name;
    uint32_t codePage;
  } const cases[] = {
      {"gb2312", 936},  {"gbk", 936},        {"gb18030", 936},  {"big5", 950},
      {"UTF-7", 65000}, {"UTF-8", 65001},    {"HZ", 52936},     {"GBK", 65001},
      {"utf-8", 65001}, {"hz", 65001},       {"gbk ", 65001},   {"", 65001},
      {"latin1", 65001}, {"936", 936},       {"  1252", 1252},  {"+950x", 950},
      {"\t20127", 20127}, {"0", 65001},      {"-0", 65001},     {"12a34", 12},
      {"-1", 0xFFFFFFFFu},
      {"99999999999", 2147483647u},          // saturates as a 32-bit strtol does
      {"-99999999999", 0x80000000u},
      {std::string("936\0x", 5), 936},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.name + "]");
    EXPECT_EQ(charsetToCodePage(c.name), c.codePage);
  }
}

TEST(GbkToWide, Table) {
  struct Case {
    std::string bytes;
    std::u16string wide;
  } const cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xD6\xD0\xCE\xC4", u"\u4e2d\u6587"},
      {std::string("a\0\xD6\xD0", 4), std::u16string(u"a\0\u4e2d", 3)},
      {"\x80", u"\u20ac"},  // the euro sign of code page 936
      {"\xD6", u""},        // cut off inside a character
      {"ab\xFF", u""},      // a byte 936 does not define
      {"\xD6\xD0\x81\x20", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // out starts non-empty, so each case checks that success replaces it and that a failed
    // conversion clears it rather than keeping old text.
    std::u16string out = u"previous";
    gbkToWide(c.bytes, out);
    EXPECT_EQ(out, c.wide);
  }
}

// Random GBK text, made and read back by python3's cp936 codec.
TEST(GbkToWide, MatchesPythonOnRandomText) {
  // A fixed seed keeps the input reproducible. About one character in four is printable ASCII; the
  // rest come from a CJK range.
  std::mt19937 random(3);
  std::u16string wide;
  for (int i = 0; i < 5000; ++i) {
    wide += random() % 4 == 0 ? char16_t(0x20 + random() % 0x5F) : char16_t(0x4E00 + random() % 0x51A6);
  }
  const std::string utf8 = base::wideToUtf8(wide);
  const auto gbk = qvtest::python("out=data.decode('utf-8').encode('cp936')", utf8);
  // Stops here if the encoder produced nothing to compare.
  ASSERT_TRUE(gbk);
  std::u16string out;
  gbkToWide(*gbk, out);
  EXPECT_EQ(out, wide);
}

}  // namespace
