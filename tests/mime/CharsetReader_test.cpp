#include "mail/mime/CharsetReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MimeTestSupport.h"
#include "mail/mime/MimeCharset.h"

namespace {

using mime::readCharset;
using mime::readUtf8;
using mime::Rejected;
using mime::toUtf8;

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Python's reading of each (codec, bytes) with one U+FFFD per bad sequence.
std::vector<std::string> pythonReplaced(const std::vector<std::pair<std::string, std::string>>& cases) {
  std::vector<std::string> inputs;
  for (const auto& [codec, bytes] : cases) inputs.push_back(codec + '\0' + bytes);
  return mimetest::pythonMap(
      "lambda x: x.split(b'\\0', 1)[1].decode(x.split(b'\\0', 1)[0].decode(), 'replace').encode('utf-8')", inputs);
}

// The same for a table of cases, each with its `codec` and `bytes`.
template <class Case, std::size_t N>
std::vector<std::string> pythonReplaced(const Case (&cases)[N]) {
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const auto& c : cases) inputs.emplace_back(c.codec, c.bytes);
  return pythonReplaced(inputs);
}

// A text with one bad byte loses that one character, as Python and GMime
// read it, in every multibyte charset mail uses: not the whole value.
TEST(CharsetReader, OneBadByteCostsOneCharacterInEachMultibyteCharset) {
  struct Case {
    std::string label, codec, bytes;
  } const cases[] = {
      // 中文邮件 <bad> 文件
      {"gb2312", "gbk", "\xD6\xD0\xCE\xC4\xD3\xCA\xBC\xFE\xFF \xCE\xC4\xBC\xFE"},
      {"gbk", "gbk", "\xD6\xD0\xCE\xC4\x81\x20\xCE\xC4"},
      {"gb18030", "gb18030", "\xD6\xD0\xCE\xC4\xFF\xCE\xC4"},
      // 中文 <bad> 文
      {"big5", "cp950", "\xA4\xA4\xA4\xE5\xFF\xA4\xE5"},
      // 日本語 and a lead byte cut off at the end, and one whose trail is a blank
      {"shift_jis", "cp932", "\x93\xFA\x96\x7B\x8C\xEA\x8C"},
      {"shift_jis", "cp932", "\x93\xFA\x81\x20\x8C\xEA"},
      {"euc-jp", "euc_jp", "\xC6\xFC\xCB\xDC\xFF\xB8\xEC"},
      // 한국어 <bad> 어
      {"euc-kr", "cp949", "\xC7\xD1\xB1\xB9\xBE\xEE\xFF\xBE\xEE"},
      {"ks_c_5601-1987", "cp949", "\xC7\xD1\xB1\xB9\xFF\xBE\xEE"},
      // あ, then an 8-bit byte inside the shifted run, then ASCII again
      {"iso-2022-jp", "iso2022_jp", "\x1B$B$\"\x1B(Bx\xFFy"},
      // 中文 <bad> 文 in UTF-8, and a sequence cut short
      {"utf-8", "utf-8", "\xE4\xB8\xAD\xE6\x96\x87\xFF\xE6\x96\x87"},
      {"utf-8", "utf-8", "\xE4\xB8\xAD\xE6\x96 \xE6\x96\x87"},
  };
  const auto expected = pythonReplaced(cases);
  ASSERT_EQ(expected.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label + " case " + std::to_string(i));
    const std::string text = toUtf8(cases[i].bytes, cases[i].label);
    EXPECT_EQ(text, expected[i]);
    EXPECT_NE(text.find(kReplacement), std::string::npos);
    EXPECT_TRUE(mime::isUtf8(text));
  }
}

// The bytes in a buffer exactly their size, where a sanitizer sees any
// read past their end.
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view bytes) : size_(bytes.size()), data_(new char[bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), data_.get());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

// Some converters take a sequence in before they reject it (glibc's CP949
// an unassigned pair such as A2 E8, its ISO-2022-CN-EXT a lone SO): it
// costs one character at the end of the text and before a line end, no
// byte after it is lost and none past the end is read.  Kept, its bytes
// stay where they were.
TEST(CharsetReader, ASequenceTheConverterTookCostsOneCharacter) {
  const std::string korean = "\xC7\xD1\xB1\xB9";    // 한국
  const std::string read = "\xED\x95\x9C\xEA\xB5\xAD";
  const std::string bad = "\xA2\xE8";
  const struct {
    const char* name;
    std::string bytes, replaced, kept;
    std::size_t rejected;
  } cases[] = {
      {"CP949", korean + bad, read + kReplacement, read + bad, 1},
      {"CP949", bad, kReplacement, bad, 1},
      {"CP949", bad + "\r\nA", std::string(kReplacement) + "\r\nA", bad + "\r\nA", 1},
      {"CP949", bad + bad + korean, std::string(kReplacement) + kReplacement + read, bad + bad + read, 2},
      {"UHC", "x" + bad, std::string("x") + kReplacement, "x" + bad, 1},
      // A pair taken, then a byte the converter stops at.
      {"CP949", bad + "\xFF" "A", std::string(kReplacement) + kReplacement + "A", bad + "\xFF" "A", 2},
      {"CP949", korean + bad + "\xFF", read + kReplacement + kReplacement, read + bad + "\xFF", 2},
      {"ISO-2022-CN-EXT", "x\x0E", std::string("x") + kReplacement, "x\x0E", 1},
      {"ISO-2022-CN-EXT", "x\x0E\r\ny", std::string("x") + kReplacement + "\r\ny", "x\x0E\r\ny", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes.size()));
    const ExactBytes bytes(c.bytes);
    const auto replaced = readCharset(bytes.view(), c.name, Rejected::Replace);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->text, c.replaced);
    EXPECT_EQ(replaced->rejected, c.rejected);
    const auto kept = readCharset(bytes.view(), c.name, Rejected::Keep);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, c.kept);
  }
  // The labels Korean mail is read under.
  for (const char* label : {"euc-kr", "ks_c_5601-1987", "korean", "windows-949", "cp949"}) {
    SCOPED_TRACE(label);
    const ExactBytes bytes(korean + bad + "\r\n" + korean + bad);
    EXPECT_EQ(toUtf8(bytes.view(), label), read + kReplacement + "\r\n" + read + kReplacement);
  }
}

// In the fixed-width charsets a bad unit costs that unit, 2 or 4 bytes,
// as Python reads it: the units after it stay in step.
TEST(CharsetReader, OneBadUnitCostsOneCharacterInFixedWidthCharsets) {
  const auto le16 = [](std::u16string_view units) {
    std::string bytes;
    for (const char16_t u : units) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return bytes;
  };
  const auto be16 = [](std::u16string_view units) {
    std::string bytes;
    for (const char16_t u : units) bytes += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    return bytes;
  };
  const auto le32 = [](const std::u32string& units) {
    std::string bytes;
    for (const char32_t u : units)
      for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(u >> shift & 0xFF);
    return bytes;
  };
  const auto be32 = [](const std::u32string& units) {
    std::string bytes;
    for (const char32_t u : units)
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(u >> shift & 0xFF);
    return bytes;
  };
  const std::u16string letter = u"Dear Bob, \xD800the meeting is at noon.";
  struct Case {
    std::string name, codec, bytes;
  } const cases[] = {
      {"UTF-16LE", "utf-16-le", le16(letter)},
      {"UTF-16BE", "utf-16-be", be16(u"a\xDC00" "b")},
      {"UTF-16LE", "utf-16-le", le16(u"a\xD800\xD800\xDC00" "b")},
      {"UTF-16LE", "utf-16-le", le16(u"ab") + "c"},
      {"UTF-16BE", "utf-16-be", be16(u"a\xD800")},
      {"UTF-16", "utf-16", "\xFF\xFE" + le16(u"a\xDC00" "b")},
      {"UTF-16", "utf-16", "\xFE\xFF" + be16(u"a\xDC00" "b")},
      {"UCS-2LE", "utf-16-le", le16(u"a\xDC00" "b")},
      {"UCS-2BE", "utf-16-be", be16(u"a\xD800" "b")},
      {"UTF-32LE", "utf-32-le", le32(U"a\x110000" "b")},
      {"UTF-32BE", "utf-32-be", be32({U'a', 0xD800, U'b'})},
      {"UTF-32", "utf-32", "\xFF\xFE" + std::string(2, '\0') + le32(U"a\x110000" "b")},
      {"UTF-32", "utf-32", std::string(2, '\0') + "\xFE\xFF" + be32({U'a', 0xDC00, U'b'})},
      {"UCS-4LE", "utf-32-le", le32({U'a', 0x7FFFFFFF, U'b'})},
      {"UCS-4", "utf-32-be", be32({U'a', 0xD800, U'b'})},
      {"UTF-32LE", "utf-32-le", le32(U"ab") + "cd"},
  };
  const auto expected = pythonReplaced(cases);
  ASSERT_EQ(expected.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name + " case " + std::to_string(i));
    const ExactBytes bytes(cases[i].bytes);
    const auto read = readCharset(bytes.view(), cases[i].name, Rejected::Replace);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, expected[i]);
    EXPECT_GT(read->rejected, 0u);
  }
}

// Invalid UTF-8 costs one U+FFFD per maximal subpart, the count Python and
// browsers give; nothing beyond U+10FFFF, no surrogate and no overlong
// form passes.
TEST(CharsetReader, Utf8IsReadStrictlyByMaximalSubparts) {
  const std::vector<std::string> inputs = {
      "a\xF4\x90\x80\x80z",      // beyond U+10FFFF
      "a\xF5\x82\xA2\x80z",      // a first byte no UTF-8 has
      "a\xF8\x88\x80\x80\x80z",  // a 5-byte form
      "a\xFC\x84\x80\x80\x80\x80z",
      "a\xED\xA0\x80z",  // a surrogate
      "a\xC0\x80z",      // overlong NUL
      "a\xE0\x80\xAFz",  // overlong
      "a\xE4\xB8z",      // cut short
      "a\xF0\x9F\x98z",  // cut short, four-byte
      "\x80\xBF",        // lone continuation bytes
      "a\xC3",           // cut off at the end
      "\xF0\x9F\x98\x80 \xC3\xA9",  // all valid
  };
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& in : inputs) cases.emplace_back("utf-8", in);
  const auto expected = pythonReplaced(cases);
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    const auto read = readUtf8(inputs[i], Rejected::Replace);
    EXPECT_EQ(read.text, expected[i]);
    EXPECT_TRUE(mime::isUtf8(read.text));
    EXPECT_EQ(mime::isUtf8(inputs[i]), read.rejected == 0);
  }
}

// Through converters that pass code points beyond Unicode (glibc's own
// UTF-8 to UTF-8, UCS-4) the text still comes out as UTF-8.
TEST(CharsetReader, CodePointsBeyondUnicodeNeverPassAConverter) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", "a\xF4\x90\x80\x80"},
      {"UTF8", "a\xF5\x82\xA2\x80"},
      {"65001", "a\xF4\x90\x80\x80"},
      {"UCS-4LE", std::string("a\0\0\0\0\0\x11\0", 8)},
      {"UCS-4LE", std::string("a\0\0\0\0\0\0\x7F", 8)},
      {"UCS-4LE", std::string("a\0\0\0\0\xD8\0\0", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = readCharset(c.bytes, c.name, Rejected::Replace);
    ASSERT_TRUE(read);
    EXPECT_TRUE(mime::isUtf8(read->text));
    EXPECT_EQ(read->text.substr(0, 1), "a");
    EXPECT_NE(read->text.find(kReplacement), std::string::npos);
    EXPECT_GT(read->rejected, 0u);
  }
}

// Keeping leaves each rejected byte in place and reads everything else.
TEST(CharsetReader, KeptBytesStayWhereTheyWere) {
  const struct {
    const char* name;
    std::string bytes, text;
  } cases[] = {
      {"utf-8", "caf\xE9 cr\xE8me \xC3\xA9", "caf\xE9 cr\xE8me \xC3\xA9"},
      {"gbk", "\xD6\xD0\xFF\xCE\xC4", "\xE4\xB8\xAD\xFF\xE6\x96\x87"},
      {"gbk", "\xD6\xD0\xCE", "\xE4\xB8\xAD\xCE"},
      {"ascii", "a\xC3\xA9z", "a\xC3\xA9z"},
      {"HZ", "~{VP~}a~xb", "\xE4\xB8\xAD" "a~xb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = readCharset(c.bytes, c.name, Rejected::Keep);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, c.text);
  }
  EXPECT_FALSE(readCharset("abc", "no-such-charset", Rejected::Keep));
  EXPECT_FALSE(readCharset("abc", "", Rejected::Keep));
}

// A label that explains less of the text than it rejects is wrong for it
// as a whole: such text is read as unlabelled text is.  A label that fits
// most of it keeps it, with a U+FFFD for each bad sequence.
TEST(CharsetReader, OnlyMislabelledTextFallsBackToWindows1252) {
  const struct {
    const char* what;
    std::string bytes, label, text;
  } cases[] = {
      {"Latin-1 labelled UTF-8", "Gr\xFC\xDF" "e, caf\xE9", "utf-8", "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9"},
      {"windows-1252 quotes labelled UTF-8", "\x93hi\x94", "utf-8", "\xE2\x80\x9Chi\xE2\x80\x9D"},
      {"UTF-8 labelled us-ascii", "caf\xC3\xA9", "us-ascii", "caf\xC3\xA9"},
      {"Latin-1 labelled us-ascii", "caf\xE9", "us-ascii", "caf\xC3\xA9"},
      {"one bad byte in GB2312", "\xD6\xD0\xCE\xC4\xFF", "gb2312", "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBF\xBD"},
      {"UTF-8 with one Latin-1 byte", "\xE4\xB8\xAD\xE6\x96\x87 \xE9", "utf-8",
       "\xE4\xB8\xAD\xE6\x96\x87 \xEF\xBF\xBD"},
      // Beyond U+10FFFF is UTF-8's form: the label holds, and the byte 0x90
      // is none windows-1252 text holds either.
      {"beyond Unicode", "\xF4\x90\x80\x80.txt", "utf-8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
      {"5-byte form", "x\xF8\x88\x80\x80\x80", "utf-8", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ISO-8859-1 as windows-1252", "\x80 \x88 \xE9", "iso-8859-1", "\xE2\x82\xAC \xCB\x86 \xC3\xA9"},
      {"unlabelled", "caf\xE9", "", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toUtf8(c.bytes, c.label), c.text);
  }
}

// What the composer writes in a charset reads back as the same text; where
// the label's table would give back another character, there is no form.
TEST(CharsetReader, WritingGivesOnlyWhatReadsBack) {
  const struct {
    const char* what;
    std::string text, label;
    bool written;
  } cases[] = {
      {"Shift_JIS text", "\xE6\x97\xA5\xE6\x9C\xAC", "Shift_JIS", true},
      {"cent sign in Shift_JIS", "\xC2\xA2", "Shift_JIS", false},
      {"U+0088 in ISO-8859-1", "\xC2\x88", "ISO-8859-1", false},
      {"e acute in ISO-8859-1", "\xC3\xA9", "ISO-8859-1", true},
      {"ISO-2022-JP", "\xE3\x81\x82", "ISO-2022-JP", true},
      {"label only our reader knows", "\xED\x95\x9C", "ks_c_5601-1987", true},
      {"not in GB2312", "\xE3\x81\x82\xF0\x9F\x98\x80", "gb2312", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = mime::fromUtf8(c.text, c.label);
    EXPECT_EQ(bytes.has_value(), c.written);
    if (bytes) {
      EXPECT_EQ(toUtf8(*bytes, c.label), c.text);
    }
  }
}

}  // namespace
