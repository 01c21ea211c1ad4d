/*
 * Checks pagetext::fromBytes and toBytes: valid UTF-8 stays a narrow string, other bytes become a
 * wide string where each such byte is one unit U+DC00 + byte, and toBytes gives back the original
 * bytes.
 */
#include "mail/PageText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/fb/JSAPI.h"

namespace {

using pagetext::fromBytes;
using pagetext::toBytes;

std::string everyByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(PageText, Utf8StaysNarrowText) {
  // Two-, three- and four-byte UTF-8 sequences, none of which may be escaped.
  const std::string text = "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80";
  const FB::variant page = fromBytes(text);
  EXPECT_EQ(page.kind(), FB::variant::Kind::String);
  EXPECT_EQ(page, FB::variant(text));
  EXPECT_EQ(toBytes(page, 1), text);
}

// Each byte that is not UTF-8 is one unit U+DC00 + byte; the UTF-8 around
// it reads as itself.
TEST(PageText, OtherBytesTravelAsEscapes) {
  // 0xE9 alone and the truncated sequence E4 B8 become escapes DCE9, DCE4 and DCB8; the valid C3
  // A9 becomes é.
  const FB::variant page = fromBytes("caf\xE9 \xC3\xA9 \xE4\xB8!");
  ASSERT_EQ(page.kind(), FB::variant::Kind::WString);
  EXPECT_EQ(page.convert_cast<std::u16string>(), u"caf\xDCE9 \u00E9 \xDCE4\xDCB8!");
}

TEST(PageText, EveryByteComesBack) {
  // A fixed seed makes the random inputs the same on every run.
  std::mt19937 gen(7);
  // Besides every byte, an encoded surrogate, a code point above U+10FFFF, and a valid emoji
  // followed by a stray continuation byte.
  std::vector<std::string> inputs = {everyByte(), "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF0\x9F\x98\x80\x80"};
  for (int i = 0; i < 200; ++i) {
    std::string random(gen() % 64, '\0');
    // Two thirds of the bytes fall in 0x80..0xFF, so lead and continuation bytes mix often.
    for (auto& c : random) c = static_cast<char>(gen() % 3 == 0 ? gen() : 0x80 + gen() % 0x80);
    inputs.push_back(random);
  }
  for (const auto& bytes : inputs) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const FB::variant page = fromBytes(bytes);
    EXPECT_EQ(toBytes(page, 1), bytes);
    if (page.kind() == FB::variant::Kind::WString) {
      // Only escapes stand alone: the text is otherwise well-formed UTF-16.
      const auto units = page.convert_cast<std::u16string>();
      for (std::size_t k = 0; k < units.size(); ++k) {
        const char16_t u = units[k];
        if (u >= 0xD800 && u < 0xDC00) {
          ASSERT_LT(k + 1, units.size());
          EXPECT_TRUE(units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000);
          ++k;
        } else if (u >= 0xDC00 && u < 0xE000) {
          // ASCII bytes are never escaped, so an escape is never below U+DC80.
          EXPECT_GE(u, 0xDC80);
          EXPECT_LE(u, 0xDCFF);
        }
      }
    }
  }
}

TEST(PageText, PageStringsGiveTheirBytes) {
  EXPECT_EQ(toBytes(FB::variant(u"\u00E9\U0001F600"), 1), "\xC3\xA9\xF0\x9F\x98\x80");
  // Escapes give back their raw bytes: DC80 gives 0x80, DCFF gives 0xFF.
  EXPECT_EQ(toBytes(FB::variant(std::u16string(u"a\xDC80\xDCFF")), 1), "a\x80\xFF");
  EXPECT_EQ(toBytes(FB::variant(42), 1), "42");
  EXPECT_EQ(toBytes(FB::variant(true), 1), "true");
  // Lone surrogates that are no escape stand for nothing.
  for (const std::u16string& bad : {std::u16string(u"a\xD800"), std::u16string(u"\xDC7F"), std::u16string(u"\xDD00")}) {
    EXPECT_THROW(toBytes(FB::variant(bad), 2), FB::script_error);
  }
  EXPECT_THROW(toBytes(FB::variant(FB::VariantList{}), 1), FB::script_error);
}

}  // namespace
