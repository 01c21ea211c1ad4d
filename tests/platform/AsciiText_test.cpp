#include "platform/base/AsciiText.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(AsciiText, HexDigitsInEitherCaseAndNothingElse) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'f', 15}, {'g', -1}, {'G', -1},
               {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {'\0', -1}, {'\xC1', -1}, {'\xE1', -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(base::hexValue(c.c), c.value);
    EXPECT_EQ(base::hexValue(static_cast<unsigned char>(c.c)), c.value);
  }
  // A wide unit whose low byte is a digit is no digit.
  EXPECT_EQ(base::hexValue(u'\u0141'), -1);
  EXPECT_EQ(base::hexValue(u'\uFF21'), -1);
}

// Names and protocol text fold in ASCII alone, whatever the locale says:
// "É" is no "é" here, and "I" is always "i".
TEST(AsciiText, LetterCaseFoldsInAsciiAlone) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string restore = saved ? saved : "C";
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_TRUE(base::equalsNoCase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(base::equalsNoCase("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));
  EXPECT_FALSE(base::equalsNoCase("abc", "abcd"));
  EXPECT_TRUE(base::equalsNoCase(u"ComboBox", u"COMBOBOX"));
  EXPECT_FALSE(base::equalsNoCase(u"\u00C9", u"\u00E9"));
  EXPECT_FALSE(base::equalsNoCase(u"[", u"{"));  // "[" is "{" less 0x20 but no letter
  EXPECT_EQ(base::asciiLowered(u"HTTPS://\u00C9X.ORG"), u"https://\u00C9x.org");
  EXPECT_EQ(base::asciiLowered("Z\xC3\x89@["), "z\xC3\x89@[");
  EXPECT_TRUE(base::startsWithNoCase("TEXT/plain", "text"));
  EXPECT_FALSE(base::startsWithNoCase("tex", "text"));
  std::setlocale(LC_ALL, restore.c_str());
}

TEST(AsciiText, LineBlanksAreSpaceTabCrAndLf) {
  EXPECT_EQ(base::trimLineBlanks(" \t\r\nkey = v \r\n"), "key = v");
  EXPECT_EQ(base::trimLineBlanks("\v x \f"), "\v x \f");  // VT and FF are text here
  EXPECT_EQ(base::trimLineBlanks(" \r\n"), "");
  EXPECT_TRUE(base::onlyLineBlanks(""));
  EXPECT_FALSE(base::onlyLineBlanks(" \v "));
  EXPECT_TRUE(base::holdsLineBlank("a\nb"));
  EXPECT_TRUE(base::isAsciiSpace('\v'));
  EXPECT_FALSE(base::isAsciiSpace('\xA0'));
  EXPECT_FALSE(base::isSpaceOrTab('\r'));
}

}  // namespace
