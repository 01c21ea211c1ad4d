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
    std::string name, label;
  };
  const Case cases[] = {
      {u"/home/u/report.pdf", "", "report.pdf", "UTF-8"},
      // Only "/" separates on this system: "\\" belongs to the name.
      {u"/tmp/back\\slash.txt", "UTF-8", "back\\slash.txt", "UTF-8"},
      {u"C:\\docs\\report.pdf", "UTF-8", "C:\\docs\\report.pdf", "UTF-8"},
      {u"plain.txt", "", "plain.txt", "UTF-8"},
      // U+4E2D U+6587 in GB2312.
      {u"/tmp/\u4e2d\u6587.txt", "gb2312", "\xd6\xd0\xce\xc4.txt", "gb2312"},
      // U+8A31 is B3 5C in Big5: its trail byte is "\\" and must not cut it.
      {u"/tmp/\u8a31.doc", "big5", "\xb3\x5c.doc", "big5"},
      {u"/tmp/\u00e9.txt", "", "\xc3\xa9.txt", "UTF-8"},
      // A name GB2312 cannot hold goes in UTF-8 instead of losing characters.
      {u"/tmp/\u4e2d\u00e9\U0001F600.txt", "gb2312", "\xe4\xb8\xad\xc3\xa9\xf0\x9f\x98\x80.txt", "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MailText name = fileNameInCharset(c.path, c.charset);
    EXPECT_EQ(name.bytes, c.name);
    EXPECT_EQ(name.charset, c.label);
  }
}

TEST(MailTextInCharset, ConvertsOrFallsBackToUtf8) {
  struct Case {
    std::u16string text;
    std::string charset;
    std::string bytes, label;
  };
  const Case cases[] = {
      {u"\u00e9", "", "\xc3\xa9", "UTF-8"},
      {u"\u00e9", "no-such-charset", "\xc3\xa9", "UTF-8"},
      {u"caf\u00e9", "iso-8859-1", "caf\xe9", "iso-8859-1"},
      {u"\u4e2d\u6587", "gb2312", "\xd6\xd0\xce\xc4", "gb2312"},
      {u"\u4e2d\u6587", "GBK", "\xd6\xd0\xce\xc4", "GBK"},
      {u"\u4e2d\u6587", "936", "\xd6\xd0\xce\xc4", "CP936"},
      {u"\ud55c", "ks_c_5601-1987", "\xc7\xd1", "ks_c_5601-1987"},
      // Characters the charset lacks: UTF-8, never the default character.
      {u"\u20ac \u4e2d", "iso-8859-1", "\xe2\x82\xac \xe4\xb8\xad", "UTF-8"},
      {u"\u00e9", "big5", "\xc3\xa9", "UTF-8"},
      // A label no charset has is not written.
      {u"x", "utf-8?B?eA==?=\r\nBcc: v@x.org", "x", "UTF-8"},
      {u"x", "gb2312//TRANSLIT", "x", "UTF-8"},
      // An unpaired surrogate has no UTF-8 form.
      {std::u16string(1, u'\xd800'), "", "\xef\xbf\xbd", "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    const MailText text = mailTextInCharset(c.text, c.charset);
    EXPECT_EQ(text.bytes, c.bytes);
    EXPECT_EQ(text.charset, c.label);
  }
  EXPECT_EQ(mailTextInCharset(std::string_view("\xe4\xb8\xad"), "gb2312").bytes, "\xd6\xd0");
  EXPECT_EQ(stringOrDefault("", "UTF-8"), "UTF-8");
  EXPECT_EQ(stringOrDefault("gbk", "UTF-8"), "gbk");
}

}  // namespace
