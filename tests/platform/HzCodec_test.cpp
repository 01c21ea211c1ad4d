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
      // A redundant "~}" switches nothing; the text goes on.
      {"a~}b", ConvertStatus::Done, "ab"},
      {"~{VP~}~}~{VP", ConvertStatus::Done, "\xD6\xD0\xD6\xD0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    std::string gb;
    EXPECT_EQ(win::hzDecode(c.hz, gb), c.status);
    EXPECT_EQ(gb, c.gb);
  }
}

TEST(HzCodec, DecoderSkipsWhatItCannotReadWhenAsked) {
  struct Case {
    std::string hz, gb;
  } const cases[] = {
      {"a\x80" "b", "ab"},
      {"a~xb", "axb"},               // the "~" goes, the byte after it is text
      {"~{VP\nVP~}", "\xD6\xD0\xD6\xD0"},  // a break inside a run
      {"~{V\x01~}a", "a"},             // a lead byte without its trail goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    win::HzDecoder decoder(true);
    std::string gb;
    EXPECT_EQ(decoder.decode(c.hz, gb), ConvertStatus::Done);
    EXPECT_EQ(gb, c.gb);
  }
}

// "中文" is "~{VPND~}": fed in pieces cut anywhere but inside an escape or a
// pair, the decoder must remember the run it is in.
TEST(HzCodec, DecoderKeepsStateAcrossCalls) {
  const std::string hz = "a~{VPND~}b~{VP~}";
  const std::string gb = "a\xD6\xD0\xCE\xC4" "b\xD6\xD0";
  for (std::size_t cut : {1u, 3u, 5u, 7u, 9u, 10u, 12u, 14u}) {
    SCOPED_TRACE(cut);
    win::HzDecoder decoder;
    std::string out;
    EXPECT_EQ(decoder.decode(hz.substr(0, cut), out), ConvertStatus::Done);
    EXPECT_EQ(decoder.decode(hz.substr(cut), out), ConvertStatus::Done);
    EXPECT_EQ(out, gb);
  }
  auto fromHz = win::CharsetConverter::open("UTF-8", "HZ");
  ASSERT_TRUE(fromHz);
  std::string utf8;
  EXPECT_EQ(fromHz->convert("~{VP", utf8), ConvertStatus::Done);
  EXPECT_EQ(fromHz->convert("ND~}", utf8), ConvertStatus::Done);
  EXPECT_EQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87");  // 中文
  // finish() returns to ASCII: the next text starts afresh.
  fromHz->finish(utf8);
  EXPECT_EQ(fromHz->convert("~{VP", utf8), ConvertStatus::Done);
  fromHz->finish(utf8);
  EXPECT_EQ(fromHz->convert("ND", utf8), ConvertStatus::Done);
  EXPECT_EQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD" "ND");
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
