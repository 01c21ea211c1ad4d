#include "modules/recorders/TRecorderCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/utf.h"
#include "platform/media/WaveIn.h"
#include "platform/media/WaveInDevices.h"
#include "tests/recorders/RecorderTestSupport.h"

using recorders::TRecorderCore;

namespace {

std::string text(const TRecorderCore& core, int length = 1025) {
  std::string buffer(static_cast<std::size_t>(length), '#');
  core.GetLastErrorMsg(buffer.data(), length);
  return buffer.c_str();
}

std::string narrow(const std::u16string& wide) { return FB::wideToUtf8(wide); }

}  // namespace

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecorderCore core;
    c.set(core);
    EXPECT_EQ(text(core), c.expected);
  }
}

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
  core.SetLastErrorMsg(std::string(2000, 'm'), 1);
  EXPECT_EQ(core.LastErrorMsg(), std::string(1024, 'm'));
  core.SetLastErrorMsg(std::string(1020, 'm'), 123456, 7);
  EXPECT_EQ(core.LastErrorMsg(), std::string(1020, 'm') + ",123");
}

TEST(RecorderBuffers, CopyCutsAndAlwaysEndsWithZero) {
  TRecorderCore core;
  core.SetLastErrorMsg("TTonetrap::Pause Invalid State", 0);  // 32 characters
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  core.GetLastErrorMsg(buffer, 10);
  EXPECT_EQ(std::string(buffer), "TTonetrap");
  EXPECT_EQ(buffer[10], '#');

  char16_t wide[4] = {u'#', u'#', u'#', u'#'};
  recorders::copyToBuffer(wide, 0, u"abc");
  EXPECT_EQ(wide[0], u'#');
  recorders::copyToBuffer(wide, 1, u"abc");
  EXPECT_EQ(wide[0], u'\0');
  recorders::copyToBuffer(wide, 4, u"abc");
  EXPECT_EQ(std::u16string(wide), u"abc");
}

TEST(RecorderNames, ResultNamesCountOneDigitAndReplaceTheirPredecessor) {
  qvtest::PrivateTempFolder folder;
  TRecorderCore core;
  ASSERT_TRUE(core.MakeNames(u"Snd", u".wav"));
  const std::string temp = narrow(core.TempPath());
  ASSERT_EQ(temp.substr(0, folder.path().size() + 4), folder.path() + "/Snd");
  ASSERT_EQ(temp.substr(temp.size() - 4), ".tmp");
  const std::string stem = temp.substr(0, temp.size() - 4);
  EXPECT_EQ(narrow(core.ResultPath()), stem + "0.wav");
  EXPECT_TRUE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(stem + "0.wav"));

  for (int n = 1; n <= 11; ++n) {
    const std::string previous = narrow(core.ResultPath());
    std::ofstream(previous) << "result";
    core.NextResultPath();
    EXPECT_FALSE(std::filesystem::exists(previous)) << n;
    EXPECT_EQ(narrow(core.ResultPath()), stem + std::to_string(n % 10) + ".wav");
  }
}

TEST(RecorderNames, QueuedResultsGoWithTheCoreAndTheTempFileWithCloseAll) {
  qvtest::PrivateTempFolder folder;
  std::string result;
  {
    TRecorderCore core;
    ASSERT_TRUE(core.MakeNames(u"Vdo", u".avi"));
    core.NextResultPath();
    result = narrow(core.ResultPath());
    std::ofstream(result) << "result";
    core.DeleteTempFile();
    core.QueueResultForDeletion();
    EXPECT_TRUE(core.ResultPath().empty());
    core.QueueResultForDeletion();  // twice: an empty name, harmless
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
    restorer.Disarm();
    state = 5;
  }
  EXPECT_EQ(state, 5);
}

TEST(RecorderDevices, DescriptionByIndexWithMinusOneTheMapper) {
  media::WaveInDevices::setDevices({u"First microphone", u"Second"});
  char16_t buffer[64];
  ASSERT_TRUE(recorders::GetWavDeviceDescription(1, buffer, 64));
  EXPECT_EQ(std::u16string(buffer), u"Second");
  ASSERT_TRUE(recorders::GetWavDeviceDescription(-1, buffer, 64));
  EXPECT_EQ(std::u16string(buffer), media::WaveInDevices::mapperName());
  ASSERT_TRUE(recorders::GetWavDeviceDescription(0, buffer, 6));
  EXPECT_EQ(std::u16string(buffer), u"First");
  EXPECT_FALSE(recorders::GetWavDeviceDescription(2, buffer, 64));
  media::WaveInDevices::setDevices({});
  EXPECT_FALSE(recorders::GetWavDeviceDescription(-1, buffer, 64));
  media::WaveInDevices::reset();
}
