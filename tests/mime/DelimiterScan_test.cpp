#include "mail/mime/DelimiterScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mime/MimeTestSupport.h"
#include "tests/support/GuardedBuffer.h"

namespace {

struct Form {
  const char* name;
  std::int64_t (*find)(const char*, std::int64_t, std::int64_t);
};

const std::vector<Form> kForms = {
    {"dispatched", mime::findDashLine},
    {"portable", mime::findDashLinePortable},
    {"sse2", mime::findDashLineSse2},
};

std::int64_t byDefinition(const std::string& text, std::int64_t from) {
  for (std::int64_t at = from; at + 3 <= static_cast<std::int64_t>(text.size()); ++at)
    if (text.compare(static_cast<std::size_t>(at), 3, "\n--") == 0) return at;
  return -1;
}

// Every start and every length, the text ending exactly at an inaccessible
// page: the wide form reads 34 bytes ahead of its position.  The text is
// made of near misses ("\n-", "-\n-", "--" without an LF) around dash lines.
TEST(DelimiterScan, FindsEveryDashLineAsTheDefinitionSays) {
  const std::string text = mimetest::randomSoup(
      260, 7, {"\n", "-", "--", "\r\n--", "\n-x", "abcdefghijklmnopqrstuvwxyz0123456789+/", "\n--b", "=\n", "\x80\xff"});
  GuardedBuffer buffer(text.size());
  for (const Form& form : kForms) {
    for (std::size_t length = 0; length <= text.size(); ++length) {
      const std::string tail = text.substr(text.size() - length);
      const char* placed = buffer.place(tail);
      const auto n = static_cast<std::int64_t>(length);
      for (std::int64_t from = 0; from <= n; ++from) {
        SCOPED_TRACE(testing::Message() << form.name << ", " << length << " bytes from " << from);
        ASSERT_EQ(form.find(placed, from, n), byDefinition(tail, from));
      }
    }
  }
}

// Long runs without a dash line (Base64, text with hyphens) are read to
// their end, and a dash line at any offset of a block is found.
TEST(DelimiterScan, LongRunsAndEveryOffsetInABlock) {
  const std::string base64(4096, 'Q');
  std::string hyphens;
  while (hyphens.size() < 4096) hyphens += "a-b--c\n-d ";
  for (const Form& form : kForms) {
    for (const std::string& run : {base64, hyphens}) {
      for (std::size_t offset = 0; offset < 70; ++offset) {
        SCOPED_TRACE(testing::Message() << form.name << ", offset " << offset);
        const std::string text = run.substr(0, 1000 + offset) + "\n--boundary\r\n" + run.substr(0, 100);
        const auto n = static_cast<std::int64_t>(text.size());
        ASSERT_EQ(form.find(text.data(), 0, n), byDefinition(text, 0));
        ASSERT_EQ(form.find(text.data(), 0, 1000 + static_cast<std::int64_t>(offset) + 2), -1);
      }
    }
  }
}

}  // namespace
