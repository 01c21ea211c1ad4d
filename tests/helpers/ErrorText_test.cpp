/*
 * Checks that formatLastErrorText renders the calling thread's last error as its number in
 * parentheses followed by the system message. errno values serve as the codes. It also checks that
 * the slot set by win::setLastError and read by win::lastError is kept separately for each thread.
 */
#include "helpers/ErrorText.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win/LastError.h"
#include "helpers/TLocalFile.h"

namespace {

TEST(FormatLastErrorText, NumberThenSystemText) {
  struct Case {
    std::uint32_t code;
    const char* expected;
  };
  const Case cases[] = {
      {ENOENT, "(2)No such file or directory"},
      {EACCES, "(13)Permission denied"},
      {ENOSPC, "(28)No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    win::setLastError(c.code);
    EXPECT_EQ(formatLastErrorText(), c.expected);
  }
}

// A code with no known message yields only the number, so 99999 gives "(99999)". 4294967295 checks
// that the top of the unsigned 32-bit range is printed without a sign.
TEST(FormatLastErrorText, UnknownCodeGivesNumberAlone) {
  for (std::uint32_t code : {99999u, 4294967295u}) {
    win::setLastError(code);
    EXPECT_EQ(formatLastErrorText(), "(" + std::to_string(code) + ")");
  }
}

TEST(FormatLastErrorText, ReportsTheFailedFileCall) {
  TLocalFile missing(u"/nonexistent-folder-of-qvtest/file.bin");
  ASSERT_FALSE(missing.openForRead());
  // openForRead leaves its errno in the last-error slot, so the formatter reports the failed open
  // without being passed any code.
  EXPECT_EQ(formatLastErrorText(), "(2)No such file or directory");
}

TEST(LastError, IsPerThread) {
  win::setLastError(EPERM);
  std::uint32_t seenByOther = 1;
  // The new thread starts with its own slot at 0 and does not see the EPERM set on this thread.
  std::thread([&] { seenByOther = win::lastError(); }).join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EPERM));
}

}  // namespace
