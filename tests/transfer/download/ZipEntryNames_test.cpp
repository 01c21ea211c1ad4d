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
    bool marked;  // the archive marks the name as UTF-8
    std::u16string expected;
  };
  const Case cases[] = {
      {gbk, "utf-8", false, u"中文"},  // not UTF-8: code page 936 next
      {gbk, "", false, u"中文"},
      {utf8, "utf8", false, u"é"},
      {utf8, "UTF-8", false, u"茅"},  // any other name tries code page 936 first
      {gbk, "gb18030", false, u"中文"},
      {"plain.txt", "gbk", false, u"plain.txt"},
      {"a\xFF" "b", "utf-8", false, u"a_b"},  // neither decodes: bytes become "_"
      {"a\xFF" "b", "gb18030", false, u"a_b"},
      {"", "utf-8", false, u""},
      {utf8, "gb18030", true, u"é"},  // marked and valid: UTF-8 whatever the charset
      {utf8, "UTF-8", true, u"é"},
      {gbk, "gb18030", true, u"中文"},  // marked but not UTF-8: by the charset
      {gbk, "utf-8", true, u"中文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset + (" " + c.bytes) + (c.marked ? " marked" : ""));
    EXPECT_EQ(decodeEntryName(c.bytes, c.charset, c.marked), c.expected);
  }
}

TEST(SafeNameLevel, RefusesDotAndDotDot) {
  EXPECT_EQ(safeNameLevel(u"."), u"_");
  EXPECT_EQ(safeNameLevel(u".."), u"__");
  EXPECT_EQ(safeNameLevel(u"..."), u"...");
  EXPECT_EQ(safeNameLevel(u".hidden"), u".hidden");
}

}  // namespace
