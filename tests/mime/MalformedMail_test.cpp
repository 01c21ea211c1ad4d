// Random, truncated and mutated mail must load, measure and store without
// crashing (the sanitizer build runs this), and every store must stay within
// its length bound.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mail/mime/CMimeBody.h"
#include "tests/mime/MimeTestSupport.h"

namespace {

const std::string kFixtures = std::string(QV_FIXTURES_DIR) + "/mime/";
const char* const kFiles[] = {"single_part.eml",           "base64_single.eml",      "quoted_printable.eml",
                              "multipart_no_preamble.eml", "multipart_preamble.eml", "nested_multipart.eml"};

// Loads `text`, then stores the result into a buffer of its GetLength.
void exercise(const std::string& text) {
  CMimeMessage message;
  const std::int32_t used = message.Load(text.data(), static_cast<std::int32_t>(text.size()));
  ASSERT_LE(used, static_cast<std::int32_t>(text.size()));
  ASSERT_GE(used, -1);
  std::vector<CMimeBody*> leaves;
  collectLeafParts(&message, leaves);
  const std::int32_t bound = message.GetLength();
  ASSERT_GE(bound, 0);
  std::string out(static_cast<std::size_t>(bound) + 1, '\x5a');
  const std::int32_t n = message.Store(out.data(), bound);
  ASSERT_LE(n, bound);
  ASSERT_EQ(out.back(), '\x5a');
  // What we store loads again, within the same bounds as the first load.
  if (n > 0) {
    CMimeMessage again;
    const std::int32_t reread = again.Load(out.data(), n);
    ASSERT_LE(reread, n);
    ASSERT_GE(reread, -1);
  }
}

TEST(MalformedMail, EveryTruncationOfTheFixtures) {
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const std::string text = mimetest::readFile(kFixtures + file);
    for (std::size_t cut = 0; cut <= text.size(); cut += 3) exercise(text.substr(0, cut));
  }
}

TEST(MalformedMail, RandomMutationsOfTheFixtures) {
  std::mt19937 gen(2024);
  static const std::string kPieces[] = {
      "\r\n", "\r", "\n", "--", "=?",  "?=",        "\"",         ";",        "=",
      ":",    "\0", " ",  "\t", "--b", "boundary=", "=?utf-8?b?", "multipart"};
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const std::string text = mimetest::readFile(kFixtures + file);
    for (int round = 0; round < 300; ++round) {
      std::string mutated = text;
      const int edits = 1 + static_cast<int>(gen() % 8);
      for (int e = 0; e < edits && !mutated.empty(); ++e) {
        const std::size_t at = gen() % mutated.size();
        switch (gen() % 3) {
          case 0:
            mutated.erase(at, gen() % 20);
            break;
          case 1:
            mutated.insert(at, kPieces[gen() % std::size(kPieces)]);
            break;
          default:
            mutated[at] = static_cast<char>(gen() & 0xFF);
            break;
        }
      }
      exercise(mutated);
    }
  }
}

TEST(MalformedMail, RandomBytesAndTexts) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    exercise(mimetest::randomBytes(seed * 13, seed));
    exercise("Content-Type: multipart/mixed; boundary=b\r\n\r\n" + mimetest::randomText(seed * 17, seed));
    exercise("Subject: " + mimetest::randomText(seed * 5, seed) + "\r\n\r\n");
  }
}

TEST(MalformedMail, HostileStructures) {
  const std::string many = [] {
    std::string s = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int i = 0; i < 20000; ++i) s += "--b\r\n";
    return s;
  }();
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n";
    return s;
  }();
  const std::string words = [] {
    std::string s = "Subject: ";
    for (int i = 0; i < 20000; ++i) s += "=?=?";
    return s + "\r\n\r\n";
  }();
  for (const std::string* text : {&many, &deep, &words}) exercise(*text);
}

}  // namespace
