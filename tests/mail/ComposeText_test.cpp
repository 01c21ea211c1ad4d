#include "mail/ComposeText.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlToPlainText, Table) {
  struct Case {
    std::string html;
    std::string text;
  };
  const Case cases[] = {
      {"a<br>b &amp; c", "a\r\nb & c"},
      {"a<BR>b", "a\r\nb"},
      {"a<br/>b", "ab"},
      {"a<br >b", "ab"},
      {"<p class=\"x>y\">para</p>", "para"},
      {"say \"<b>\" here", "say \"<b>\" here"},
      {"1 > 0", "1 > 0"},
      {"&lt;&gt;&quot;&nbsp;&amp;", "<>\" &"},
      // One pass per entity, resuming after each replacement.
      {"&amp;lt;", "&lt;"},
      {"&copy;", "&copy;"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(htmlToPlainText(c.html), c.text);
  }
}

TEST(FileNameInCharset, TakesTheLastComponentBeforeConversion) {
  struct Case {
    std::u16string path;
    std::string charset;
    std::string name;
  };
  const Case cases[] = {
      {u"/home/u/report.pdf", "", "report.pdf"},
      {u"C:\\docs\\report.pdf", "UTF-8", "report.pdf"},
      {u"plain.txt", "", "plain.txt"},
      // U+4E2D U+6587 in code page 936.
      {u"/tmp/\u4e2d\u6587.txt", "gb2312", "\xd6\xd0\xce\xc4.txt"},
      // U+8A31 is B3 5C in Big5: its trail byte is "\" and must not cut it.
      {u"/tmp/\u8a31.doc", "big5", "\xb3\x5c.doc"},
      {u"/tmp/\u00e9.txt", "", "\xc3\xa9.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileNameInCharset(c.path, c.charset), c.name);
  }
}

TEST(TextInCharset, DefaultsToUtf8) {
  EXPECT_EQ(textInCharset(u"\u00e9", ""), "\xc3\xa9");
  EXPECT_EQ(textInCharset(u"\u00e9", "no-such-charset"), "\xc3\xa9");
  EXPECT_EQ(stringOrDefault("", "UTF-8"), "UTF-8");
  EXPECT_EQ(stringOrDefault("gbk", "UTF-8"), "gbk");
}

}  // namespace
