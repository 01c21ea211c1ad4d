/*
 * Checks the strict converters in base. The throwing forms raise base::utf_error on truncated,
 * invalid or overlong bytes and on an unpaired surrogate. The try forms return std::nullopt for
 * those same inputs and otherwise give the same result.
 */
#include "platform/base/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsAllPlanes) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 😀
  const std::u16string wide = base::utf8ToWide(text);
  // The four-byte sequence becomes a surrogate pair, two units.
  EXPECT_EQ(wide, (std::u16string{u'a', u'\u00e9', u'\u4e2d', 0xD83D, 0xDE00}));
  EXPECT_EQ(base::wideToUtf8(wide), text);
}

TEST(Utf, MalformedInputThrows) {
  for (const std::string bad : {"\xC3", "\xFF", "\xC0\xAF", "a\xE4\xB8"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(base::utf8ToWide(bad), base::utf_error);
  }
  EXPECT_THROW(base::wideToUtf8(std::u16string(1, char16_t(0xD800))), base::utf_error);
}

// The non-throwing forms give what the throwing ones give, and nothing
// exactly where those throw.
TEST(Utf, TryFormsGiveNothingWhereTheOthersThrow) {
  for (const std::string bad : {"\xC3", "\xFF", "\xC0\xAF", "a\xE4\xB8"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(base::tryUtf8ToWide(bad), std::nullopt);
  }
  EXPECT_EQ(base::tryWideToUtf8(std::u16string(1, char16_t(0xD800))), std::nullopt);
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(base::tryUtf8ToWide(text), base::utf8ToWide(text));
  EXPECT_EQ(base::tryWideToUtf8(base::utf8ToWide(text)), text);
  // Empty input is valid and gives an empty string, not nullopt.
  EXPECT_EQ(base::tryUtf8ToWide(""), std::u16string());
}

}  // namespace
