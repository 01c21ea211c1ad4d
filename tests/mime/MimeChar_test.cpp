#include "mail/mime/MimeChar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte of a class, listed, and no other byte below 128 in it.
TEST(MimeCharClasses, EachClassHoldsExactlyItsBytes) {
  std::string controls;
  for (int c = 0; c < 32; ++c) controls += static_cast<char>(c);
  controls += '\x7f';
  std::string alnum, upperHex = "0123456789ABCDEF";
  for (char c = '0'; c <= '9'; ++c) alnum += c;
  for (char c = 'A'; c <= 'Z'; ++c) alnum += c;
  for (char c = 'a'; c <= 'z'; ++c) alnum += c;
  struct Case {
    const char* name;
    bool (*test)(unsigned char);
    std::string members;
  } cases[] = {
      {"control", mime::isControl, controls},
      {"blank", mime::isBlank, " \t\n\v\f\r"},
      {"alnum", mime::isAlnum, alnum},
      {"upper hex", mime::isUpperHex, upperHex},
      {"special", mime::isSpecial, "()<>[]@,;:\\.\"="},
      {"other printable", mime::isOtherPrintable, "!#$%&'*+-/?^_{|}~`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int b = 0; b < 256; ++b) {
      const bool member = b < 128 && c.members.find(static_cast<char>(b)) != std::string::npos;
      EXPECT_EQ(c.test(static_cast<unsigned char>(b)), member) << b;
    }
  }
}

TEST(MimeCharClasses, PrintableBytesHaveExactlyOneVisibleClass) {
  for (int b = '!'; b <= '~'; ++b) {
    const auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(mime::isAlnum(c) + mime::isSpecial(c) + mime::isOtherPrintable(c), 1) << b;
  }
}

}  // namespace
