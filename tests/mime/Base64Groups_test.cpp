#include "mail/mime/Base64Groups.h"

#include <gtest/gtest.h>

#include "tests/mime/MimeTestSupport.h"

#include <random>
#include <string>
#include <vector>

namespace {

namespace forms = base64groups::forms;

struct Form {
  const char* name;
  void (*encode)(const std::uint8_t*, std::size_t, char*);
  std::size_t (*decode)(const std::uint8_t*, std::size_t, char*);
};

// Every form this processor can run, the dispatching entry points first.
std::vector<Form> formsHere() {
  std::vector<Form> all{{"dispatched", base64groups::encode, base64groups::decode},
                        {"scalar", forms::encodeScalar, forms::decodeScalar}};
  if (forms::cpuHasAvx2()) all.push_back({"avx2", forms::encodeAvx2, forms::decodeAvx2});
  return all;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The definition, one character at a time.
std::string encodedOne(const std::vector<std::uint8_t>& bytes, std::size_t groups) {
  std::string out;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t bits = bytes[3 * g] << 16 | bytes[3 * g + 1] << 8 | bytes[3 * g + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[bits >> shift & 63];
  }
  return out;
}

TEST(Base64Groups, EncodesEveryCountOfGroupsAsTheDefinitionDoes) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> bytes(3 * 50);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (const Form& form : formsHere()) {
    for (std::size_t groups = 0; groups <= 50; ++groups) {
      SCOPED_TRACE(testing::Message() << form.name << ", " << groups << " groups");
      std::string out(4 * groups + 1, '#');
      form.encode(bytes.data(), groups, out.data());
      ASSERT_EQ(out.substr(0, 4 * groups), encodedOne(bytes, groups));
      ASSERT_EQ(out.back(), '#');  // nothing written past the groups
    }
  }
}

// Whole groups up to the first one holding anything outside the alphabet;
// nothing written past the spare byte after the last group decoded.
TEST(Base64Groups, DecodesUpToTheFirstGroupWithAStrangerInIt) {
  std::mt19937 random(6);
  std::string text(4 * 30, 'A');
  for (char& c : text) c = kAlphabet[random() % 64];
  std::vector<std::uint8_t> expected(3 * 30);
  for (std::size_t g = 0; g < 30; ++g) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits = bits << 6 | static_cast<std::uint32_t>(std::string(kAlphabet).find(text[4 * g + i]));
    expected[3 * g] = static_cast<std::uint8_t>(bits >> 16);
    expected[3 * g + 1] = static_cast<std::uint8_t>(bits >> 8);
    expected[3 * g + 2] = static_cast<std::uint8_t>(bits);
  }
  const std::string strangers("=\r\n -\x80\0\x7f.:@[`{", 14);
  for (const Form& form : formsHere())
    for (const char stranger : strangers) {
      for (std::size_t at = 0; at <= text.size(); ++at) {
        SCOPED_TRACE(testing::Message() << form.name << ", stranger " << int(stranger) << " at " << at);
        std::string input = text;
        if (at < input.size()) input[at] = stranger;
        std::vector<char> out(3 * 30 + 8, '#');
        const std::size_t groups =
            form.decode(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), out.data());
        ASSERT_EQ(groups, at / 4);
        for (std::size_t i = 0; i < 3 * groups; ++i) ASSERT_EQ(static_cast<std::uint8_t>(out[i]), expected[i]) << i;
        for (std::size_t i = 3 * groups + 1; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << i;
      }
    }
}

// Each of the 256 byte values in the middle of a run: only the alphabet's
// 64 let the run through, and each decodes to its own value.
TEST(Base64Groups, EveryByteValueIsTakenOrRefusedAsTheAlphabetSays) {
  for (const Form& form : formsHere()) {
    for (int c = 0; c < 256; ++c) {
      SCOPED_TRACE(testing::Message() << form.name << ", byte " << c);
      std::string input(64, 'A');
      input[21] = static_cast<char>(c);
      std::vector<char> out(48 + 1, '#');
      const std::size_t groups =
          form.decode(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), out.data());
      const int value = static_cast<int>(std::string(kAlphabet).find(static_cast<char>(c)));
      if (c == 0 || value < 0) {
        ASSERT_EQ(groups, 5u);
        continue;
      }
      ASSERT_EQ(groups, 16u);
      // Character 21 is the second of group 5: its bits are the low 2 of
      // byte 15 and the high 4 of byte 16.
      EXPECT_EQ(static_cast<std::uint8_t>(out[15]) & 3, value >> 4);
      EXPECT_EQ(static_cast<std::uint8_t>(out[16]) >> 4, value & 15);
    }
  }
}

// Long runs, as mail bodies give them, against an independent coder: each
// form encodes what Python encodes and decodes Python's text back.
TEST(Base64Groups, EachFormAgreesWithPythonOnLongRuns) {
  std::vector<std::string> inputs;
  for (std::size_t groups : {11u, 32u, 341u, 40000u})
    inputs.push_back(mimetest::randomBytes(3 * groups, static_cast<std::uint32_t>(groups)));
  const auto texts = mimetest::pythonMap("lambda x: base64.b64encode(x)", inputs);
  ASSERT_EQ(texts.size(), inputs.size());
  for (const Form& form : formsHere()) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << form.name << ", " << inputs[i].size() << " bytes");
      const std::size_t groups = inputs[i].size() / 3;
      std::string encoded(4 * groups, '\0');
      form.encode(reinterpret_cast<const std::uint8_t*>(inputs[i].data()), groups, encoded.data());
      EXPECT_EQ(encoded, texts[i]);
      std::string decoded(3 * groups + 1, '\0');
      ASSERT_EQ(form.decode(reinterpret_cast<const std::uint8_t*>(texts[i].data()), texts[i].size(), decoded.data()),
                groups);
      EXPECT_EQ(decoded.substr(0, 3 * groups), inputs[i]);
    }
  }
}

TEST(Base64Groups, DecodesOnlyWholeGroupsOfAShortInput) {
  const std::string text =
      "QUJD"
      "RA";
  char out[8] = {};
  EXPECT_EQ(base64groups::decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out), 1u);
  EXPECT_EQ(std::string(out, 3), "ABC");
}

}  // namespace
