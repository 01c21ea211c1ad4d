#include "transfer/download/ZipEntryNames.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplacePathChars, ReplacesSeparatorsAndColons) {
  std::string bytes = "a/b\\c:d//";
  replacePathChars(bytes);
  EXPECT_EQ(bytes, "a_b_c_d__");
}

TEST(DecodeEntryName, OrderFollowsTheCharset) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文 in code page 936
  const std::string utf8 = "\xC3\xA9";  // é in UTF-8, 茅 in code page 936
  struct Case {
    std::string bytes;
    const char* charset;
    std::u16string expected;
  };
  const Case cases[] = {
      {gbk, "utf-8", u"中文"},       // not UTF-8: code page 936 next
      {gbk, "", u"中文"},
      {utf8, "utf8", u"é"},
      {utf8, "UTF-8", u"茅"},  // any other name tries code page 936 first
      {gbk, "gb18030", u"中文"},
      {"plain.txt", "gbk", u"plain.txt"},
      {"a\xFF" "b", "utf-8", u"a_b"},  // neither decodes: bytes become "_"
      {"a\xFF" "b", "gb18030", u"a_b"},
      {"", "utf-8", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset + (" " + c.bytes));
    EXPECT_EQ(decodeEntryName(c.bytes, c.charset), c.expected);
  }
}

TEST(SafeNameLevel, RefusesDotAndDotDot) {
  EXPECT_EQ(safeNameLevel(u"."), u"_");
  EXPECT_EQ(safeNameLevel(u".."), u"__");
  EXPECT_EQ(safeNameLevel(u"..."), u"...");
  EXPECT_EQ(safeNameLevel(u".hidden"), u".hidden");
}

}  // namespace
