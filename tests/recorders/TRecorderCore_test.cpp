/*
 * Tests the recorder core that the engines share: its last-error text, its copies into caller
 * buffers, its naming of the temporary and result files, its state restorer and its device
 * descriptions. The name tests run inside a PrivateTempFolder, so the folder listing shows exactly
 * the files the core made or left behind. createExclusively is the file maker handed to
 * NextResultPath, and it reports failures through win::setLastError as the core expects. The
 * device test sets the WaveInDevices list itself and resets it at the end.
 */
#include "modules/recorders/TRecorderCore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/base/utf.h"
#include "platform/media/WaveIn.h"
#include "platform/media/WaveInDevices.h"
#include "platform/win/LastError.h"
#include "tests/recorders/RecorderTestSupport.h"

using recorders::TRecorderCore;

namespace {

// The buffer starts filled with '#', so any character the copy leaves unwritten stays visible, and
// c_str() cuts the result at the first zero the copy wrote. The default of 1025 leaves room for
// the longest text of 1024 characters plus its terminator.
std::string text(const TRecorderCore& core, int length = 1025) {
  std::string buffer(static_cast<std::size_t>(length), '#');
  core.GetLastErrorMsg(buffer.data(), length);
  return buffer.c_str();
}

// Turns the UTF-16 paths the core reports into the UTF-8 paths that open and std::filesystem take
// here.
std::string narrow(const std::u16string& wide) { return base::wideToUtf8(wide); }

// Makes the file exclusively, as the engines' writers do.
bool createExclusively(const std::u16string& path) {
  // With O_EXCL the call fails with EEXIST when the name already exists, and with O_NOFOLLOW it
  // refuses a symbolic link as the last component. An existing file is never opened or reused.
  const int fd = ::open(narrow(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // errno goes on through win::setLastError, so the caller of NextResultPath can read the reason
    // afterwards with win::lastError().
    win::setLastError(static_cast<std::uint32_t>(errno));
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

// Each case sets a message with one, two or three codes, and the expected text joins them with
// commas. The last case casts -1 to uint32 and expects 4294967295, which shows that the codes
// print as unsigned numbers.
TEST(RecorderLastError, MessageThenEachCodeInUnsignedDecimal) {
  struct Case {
    const char* name;
    void (*set)(TRecorderCore&);
    const char* expected;
  } cases[] = {
      {"one code", [](TRecorderCore& c) { c.SetLastErrorMsg("Can't preview", 0); }, "Can't preview,0"},
      {"two codes", [](TRecorderCore& c) { c.SetLastErrorMsg("Can't get stream info", 5, 2); },
       "Can't get stream info,5,2"},
      {"three codes", [](TRecorderCore& c) { c.SetLastErrorMsg("Can't read stream", 1, 0, 77); },
       "Can't read stream,1,0,77"},
      {"negative", [](TRecorderCore& c) { c.SetLastErrorMsg("Write", static_cast<std::uint32_t>(-1)); },
       "Write,4294967295"},
  };
  // Each case gets a fresh core, so no case sees another case's message. SCOPED_TRACE names the
  // case that fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecorderCore core;
    c.set(core);
    EXPECT_EQ(text(core), c.expected);
  }
}

// Before any SetLastErrorMsg the text is empty, and each later call replaces the whole text
// instead of appending to it.
TEST(RecorderLastError, EmptyAtFirstAndKeptUntilReplaced) {
  TRecorderCore core;
  EXPECT_EQ(text(core), "");
  core.SetLastErrorMsg("first", 1);
  EXPECT_EQ(text(core), "first,1");
  core.SetLastErrorMsg("second", 2);
  EXPECT_EQ(text(core), "second,2");
}

TEST(RecorderLastError, NeverLongerThan1024Characters) {
  TRecorderCore core;
  // 2000 'm' followed by ",1" is cut to its first 1024 characters, all of them 'm'.
  core.SetLastErrorMsg(std::string(2000, 'm'), 1);
  EXPECT_EQ(core.LastErrorMsg(), std::string(1024, 'm'));
  // 1020 'm' followed by ",123456,7" is 1029 characters long. The cut after 1024 keeps ",123",
  // four characters, and drops the rest of the first code and the whole second one.
  core.SetLastErrorMsg(std::string(1020, 'm'), 123456, 7);
  EXPECT_EQ(core.LastErrorMsg(), std::string(1020, 'm') + ",123");
}

TEST(RecorderBuffers, CopyCutsAndAlwaysEndsWithZero) {
  TRecorderCore core;
  core.SetLastErrorMsg("TTonetrap::Pause Invalid State", 0);  // 32 characters
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // A length of 10 fits nine characters and the zero, which gives "TTonetrap". buffer[10] stays
  // '#', so nothing is written past the given length.
  core.GetLastErrorMsg(buffer, 10);
  EXPECT_EQ(std::string(buffer), "TTonetrap");
  EXPECT_EQ(buffer[10], '#');

  char16_t wide[4] = {u'#', u'#', u'#', u'#'};
  // A length of zero writes nothing at all, not even a terminator.
  recorders::copyToBuffer(wide, 0, u"abc");
  EXPECT_EQ(wide[0], u'#');
  // A length of one leaves room only for the terminator.
  recorders::copyToBuffer(wide, 1, u"abc");
  EXPECT_EQ(wide[0], u'\0');
  recorders::copyToBuffer(wide, 4, u"abc");
  EXPECT_EQ(std::u16string(wide), u"abc");
}

TEST(RecorderNames, EachResultTakesTheNextDigitAndReplacesItsPredecessor) {
  qvtest::PrivateTempFolder folder;
  TRecorderCore core;
  // MakeNames creates the temporary file at once, as the exists check below confirms. Its name is
  // the prefix, four hex digits and ".tmp", inside $TMPDIR.
  ASSERT_TRUE(core.MakeNames(u"Snd", u".wav"));
  const std::string temp = narrow(core.TempPath());
  EXPECT_TRUE(std::regex_match(temp, std::regex(folder.path() + "/Snd[0-9A-F]{4}\\.tmp"))) << temp;
  EXPECT_TRUE(std::filesystem::exists(temp));
  EXPECT_TRUE(core.ResultPath().empty()) << "no result before the first one is made";

  std::set<std::string> names;
  // Rounds 1 to 9 take the digits 1 to 9, round 10 takes 0 and round 11 takes 1 again (11 % 10).
  // The set must still end with eleven distinct paths, so a repeated digit still gives a new name.
  for (int n = 1; n <= 11; ++n) {
    SCOPED_TRACE(n);
    const std::string previous = narrow(core.ResultPath());
    ASSERT_TRUE(core.NextResultPath(createExclusively));
    const std::string made = narrow(core.ResultPath());
    EXPECT_TRUE(std::regex_match(made, std::regex(folder.path() + "/Snd[0-9A-F]{4}" + std::to_string(n % 10) +
                                                  "\\.wav"))) << made;
    EXPECT_TRUE(std::filesystem::exists(made));
    // On the first round there is no previous result to check.
    if (!previous.empty()) {
      EXPECT_FALSE(std::filesystem::exists(previous));
    }
    names.insert(made);
  }
  EXPECT_EQ(names.size(), 11u);
  // Each result deletes its predecessor, so only the temporary file and the newest result remain.
  EXPECT_EQ(folder.names().size(), 2u) << "the temporary file and the last result";
}

TEST(RecorderNames, ATakenNameIsPassedOverAndOtherFailuresStop) {
  qvtest::PrivateTempFolder folder;
  TRecorderCore core;
  ASSERT_TRUE(core.MakeNames(u"Vdo", u".avi"));
  // Someone else's files under the first three names tried.
  std::vector<std::u16string> tried;
  // The maker reports EEXIST for the first three names and the core moves on to another name each
  // time. The fourth name is made for real, so exactly four names are tried and the last one
  // becomes the result.
  ASSERT_TRUE(core.NextResultPath([&](const std::u16string& path) {
    tried.push_back(path);
    if (tried.size() <= 3) return win::setLastError(EEXIST), false;
    return createExclusively(path);
  }));
  ASSERT_EQ(tried.size(), 4u);
  EXPECT_EQ(core.ResultPath(), tried.back());

  // Any error other than EEXIST ends the search. NextResultPath returns false, the error stays
  // readable from win::lastError, and no result path is kept.
  EXPECT_FALSE(core.NextResultPath([](const std::u16string&) { return win::setLastError(EACCES), false; }));
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EACCES));
  EXPECT_TRUE(core.ResultPath().empty());
  // The previous result was deleted before the new name was tried, so a failed search leaves no
  // result at all.
  EXPECT_FALSE(std::filesystem::exists(narrow(tried.back()))) << "the previous result went first";
}

TEST(RecorderNames, ANewTempFileTakesANewName) {
  qvtest::PrivateTempFolder folder;
  TRecorderCore core;
  ASSERT_TRUE(core.MakeNames(u"Snd", u".wav"));
  const std::u16string first = core.TempPath();
  // DeleteTempFile removes the file and clears its path. NewTempFile then makes a file under a
  // different name, and the folder holds only that file.
  core.DeleteTempFile();
  EXPECT_TRUE(core.TempPath().empty());
  ASSERT_TRUE(core.NewTempFile());
  EXPECT_NE(core.TempPath(), first);
  EXPECT_EQ(folder.names(), std::vector<std::string>{std::filesystem::path(narrow(core.TempPath())).filename().string()});
}

TEST(RecorderNames, QueuedResultsGoWithTheCoreAndTheTempFileWithCloseAll) {
  qvtest::PrivateTempFolder folder;
  std::string result;
  {
    TRecorderCore core;
    ASSERT_TRUE(core.MakeNames(u"Vdo", u".avi"));
    ASSERT_TRUE(core.NextResultPath(createExclusively));
    result = narrow(core.ResultPath());
    core.DeleteTempFile();
    // QueueResultForDeletion clears ResultPath but leaves the file on disk until the core is
    // destroyed, as the listings inside and after the block show.
    core.QueueResultForDeletion();
    EXPECT_TRUE(core.ResultPath().empty());
    core.QueueResultForDeletion();  // twice: nothing more to queue, harmless
    EXPECT_EQ(folder.names(), std::vector<std::string>{std::filesystem::path(result).filename().string()});
  }
  EXPECT_TRUE(folder.names().empty());
}

TEST(RecorderStateRestorer, WritesItsStateUnlessDisarmed) {
  std::atomic<std::int32_t> state{2};
  { recorders::TStateRestorer restorer(state, 1); }
  EXPECT_EQ(state, 1);
  state = 4;
  {
    recorders::TStateRestorer restorer(state, 3);
    // After Disarm the destructor leaves the state alone, so the 5 written inside the block
    // survives.
    restorer.Disarm();
    state = 5;
  }
  EXPECT_EQ(state, 5);
}

TEST(RecorderDevices, DescriptionByIndexWithMinusOneTheMapper) {
  media::WaveInDevices::setDevices({u"First microphone", u"Second"});
  char16_t buffer[64];
  // The index picks from the list given to setDevices, and -1 gives the mapper's name.
  ASSERT_TRUE(recorders::GetWavDeviceDescription(1, buffer, 64));
  EXPECT_EQ(std::u16string(buffer), u"Second");
  ASSERT_TRUE(recorders::GetWavDeviceDescription(-1, buffer, 64));
  EXPECT_EQ(std::u16string(buffer), media::WaveInDevices::mapperName());
  // A buffer of six keeps five characters and the zero, which cuts "First microphone" to "First".
  ASSERT_TRUE(recorders::GetWavDeviceDescription(0, buffer, 6));
  EXPECT_EQ(std::u16string(buffer), u"First");
  // Index 2 is past the two devices, so the lookup fails.
  EXPECT_FALSE(recorders::GetWavDeviceDescription(2, buffer, 64));
  media::WaveInDevices::setDevices({});
  // With no devices, even -1 fails: the mapper is not offered when the list is empty.
  EXPECT_FALSE(recorders::GetWavDeviceDescription(-1, buffer, 64));
  // reset puts the device list back for the suites that run after this one.
  media::WaveInDevices::reset();
}
