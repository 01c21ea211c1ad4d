#include "platform/win/HzCodec.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/win/CharsetConverter.h"
#include "tests/support/Oracle.h"

namespace {

using win::ConvertStatus;

std::string hzOf(std::string_view gb) {
  win::HzEncoder encoder;
  std::string out;
  EXPECT_EQ(encoder.encode(gb, out), ConvertStatus::Done);
  encoder.finish(out);
  return out;
}

TEST(HzCodec, EncodeSwitchesModesAndEscapesTilde) {
  struct Case {
    std::string gb, hz;
  } const cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"a~b", "a~~b"},
      {"\xD6\xD0", "~{VP~}"},                       // 中
      {"a\xD6\xD0\xB9\xFA" "b", "a~{VP9z~}b"},      // a中国b
      {"\xD6\xD0\n\xD6\xD0", "~{VP~}\n~{VP~}"},    // a break always returns to ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(hzOf(c.gb), c.hz);
    std::string gb;
    EXPECT_EQ(win::hzDecode(c.hz, gb), ConvertStatus::Done);
    EXPECT_EQ(gb, c.gb);
  }
}

TEST(HzCodec, DecodeTable) {
  struct Case {
    std::string hz;
    ConvertStatus status;
    std::string gb;
  } const cases[] = {
      {"~{VP", ConvertStatus::Done, "\xD6\xD0"},  // a run left open at the end
      {"a~\nb", ConvertStatus::Done, "ab"},       // line continuation
      {"a~x", ConvertStatus::Invalid, "a"},
      {"a\x80", ConvertStatus::Invalid, "a"},
      {"~{VP\n~}", ConvertStatus::Invalid, "\xD6\xD0"},
      {"~{VP~~", ConvertStatus::Invalid, "\xD6\xD0"},
      {"a~", ConvertStatus::Incomplete, "a"},
      {"~{V", ConvertStatus::Incomplete, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    std::string gb;
    EXPECT_EQ(win::hzDecode(c.hz, gb), c.status);
    EXPECT_EQ(gb, c.gb);
  }
}

TEST(HzCodec, EncoderKeepsStateAcrossCalls) {
  win::HzEncoder encoder;
  std::string out;
  encoder.encode("\xD6\xD0", out);
  encoder.encode("\xB9\xFA", out);
  EXPECT_EQ(out, "~{VP9z");
  EXPECT_EQ(encoder.encode("\xD6", out), ConvertStatus::Incomplete);
  encoder.finish(out);
  EXPECT_EQ(out, "~{VP9z~}");
}

// Random Chinese and ASCII text through our HZ and through python3's codec.
TEST(HzCodec, MatchesPythonOnRandomText) {
  std::mt19937 random(7);
  std::string utf8;
  const char* pieces[] = {"a", "~", " ", "\n", "\xE4\xB8\xAD", "\xE5\x9B\xBD", "\xE6\x96\x87", "Z"};
  for (int i = 0; i < 2000; ++i) utf8 += pieces[random() % std::size(pieces)];
  const auto expected = qvtest::python("out=data.decode('utf-8').encode('hz')", utf8);
  ASSERT_TRUE(expected);
  auto toHz = win::CharsetConverter::open("HZ", "UTF-8");
  ASSERT_TRUE(toHz);
  std::string hz;
  ASSERT_EQ(toHz->convert(utf8, hz), ConvertStatus::Done);
  toHz->finish(hz);
  EXPECT_EQ(hz, *expected);
  auto fromHz = win::CharsetConverter::open("UTF-8", "hz-gb-2312");
  ASSERT_TRUE(fromHz);
  std::string back;
  ASSERT_EQ(fromHz->convert(hz, back), ConvertStatus::Done);
  EXPECT_EQ(back, utf8);
}

}  // namespace
