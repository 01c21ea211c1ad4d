/*
 * Checks the emulated ShellExecuteW with launching switched off. Calls it can serve are recorded
 * with owner, verb, file and show command and return more than 32. Requests it cannot serve return
 * an SE_ERR code.
 */
#include "platform/win/Shell.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace win;

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recording is switched on before the reset, so each test sees only its own calls.
    Shell::recordOnly(true);
    Shell::reset();
  }
  void TearDown() override { Shell::reset(); }
};

TEST_F(ShellTest, OpenIsRecordedWithItsArguments) {
  char name[] = "/tmp/qv-shell-XXXXXX";
  // mkstemp replaces the six X's and creates the file, so the path exists when ShellExecuteW looks
  // for it.
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string narrow(name);
  // Widening byte by byte is enough for this ASCII path.
  const std::u16string path(narrow.begin(), narrow.end());
  EXPECT_GT(ShellExecuteW(3, u"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL), 32);
  EXPECT_GT(ShellExecuteW(0, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL), 32);
  const auto calls = Shell::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, 3u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, path);
  EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
  // A null verb is recorded as null, not replaced by "open".
  EXPECT_FALSE(calls[1].verb);
  ::close(fd);
  std::remove(name);
}

TEST_F(ShellTest, RefusesWhatItCannotDo) {
  const struct {
    const char16_t* verb;
    const char16_t* file;
    const char16_t* parameters;
    std::intptr_t result;
  } cases[] = {
      {u"open", u"/no/such/file", nullptr, SE_ERR_FNF},
      {u"print", u"/", nullptr, SE_ERR_NOASSOC},
      {u"OPEN", u"/", u"--flag", SE_ERR_NOASSOC},
      {u"open", u"", nullptr, SE_ERR_FNF},
  };
  for (const auto& c : cases) {
    // Failures are labelled with the expected code.
    SCOPED_TRACE(c.result);
    EXPECT_EQ(ShellExecuteW(0, c.verb, c.file, c.parameters, nullptr, SW_SHOWNORMAL), c.result);
  }
}

}  // namespace
