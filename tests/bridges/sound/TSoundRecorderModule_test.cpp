/*
 * Drives the sound bridge TSoundRecorder through its getProperty and invoke calls, as a page
 * would, against the sound module loaded from beside the plug-in file, with the wave-in devices
 * and their buffer delivery set by the SoundTest fixture. A test builds a bridge with makeBridge,
 * configures it through init with an options object, records with start, deliver and stop, and
 * then checks state, filename, errorInfo and what upload passed to the CountingUploader. The
 * states seen here are 0 when closed, 1 after init and 4 once a stopped take is finished. The
 * tests also check that results are deleted along with their bridge, and that two bridges keep
 * separate files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bridges/TSoundRecorder.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/base/utf.h"
#include "tests/bridges/CountingUploader.h"
#include "tests/recorders/sound/SoundTestSupport.h"

// The sound bridge over the real sound module, loaded from beside the
// plug-in file in the build's deliverables folder.
namespace {

using media::WaveInDevices;

class SoundBridgeTest : public qvtest::SoundTest {
 protected:
  // Every bridge in a test shares the fixture's uploader, so uploader->added collects the paths
  // sent by all of them.
  std::shared_ptr<TSoundRecorder> makeBridge() {
    return std::make_shared<TSoundRecorder>(QV_DIST_DIR "/npQVPlugin.so", uploader);
  }
  // Builds the options object that init reads, with each pair becoming one member, so an empty
  // vector gives an object with no members at all.
  FB::JSObjectPtr options(std::vector<std::pair<std::string, FB::variant>> members) {
    auto page = FB::testing::PageObject::create(host);
    for (auto& [name, value] : members) page->set(name, value);
    return page;
  }
  // Reads the state through getProperty and converts it to int, the same way a page sees it.
  static int state(TSoundRecorder& bridge) { return bridge.getProperty("state").convert_cast<int>(); }
  static std::string filename(TSoundRecorder& bridge) {
    return base::wideToUtf8(bridge.getProperty("filename").convert_cast<std::u16string>());
  }
  // A take of `seconds` full buffers in the devices' manual pace; the stop
  // acts at once.
  static void recordTake(TSoundRecorder& bridge, std::size_t seconds) {
    // A fatal ASSERT in this void helper returns only from recordTake, not from the test that
    // called it.
    ASSERT_EQ(bridge.invoke("start", {}), FB::variant(true));
    ASSERT_TRUE(WaveInDevices::deliver(seconds));
    ASSERT_EQ(bridge.invoke("stop", {}), FB::variant(true));
    // Stop returns before the take is finished, so this polls until state 4; on failure the
    // message shows errorInfo.
    ASSERT_TRUE(qvtest::eventually([&] { return state(bridge) == 4; })) << base::wideToUtf8(bridge.getErrorInfo());
  }

  // Fixture members, so every test gets a fresh host and a fresh uploader.
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
};

TEST_F(SoundBridgeTest, TakeReachesTheUploadsAndGoesWithTheBridge) {
  WaveInDevices::setDevices({u"Desk microphone", u"Headset"});
  auto bridge = makeBridge();
  // The count and the names come from setDevices: index 1 is the second name given.
  EXPECT_EQ(bridge->getProperty("wavDeviceNum"), FB::variant(2));
  EXPECT_EQ(bridge->invoke("wavDeviceDesc", {1}), FB::variant(std::u16string(u"Headset")));
  EXPECT_EQ(state(*bridge), 0);
  EXPECT_EQ(filename(*bridge), "");
  // Before any take, upload returns an empty list and passes nothing to the uploader.
  EXPECT_EQ(bridge->invoke("upload", {}), FB::variant(FB::VariantList{}));

  ASSERT_EQ(bridge->invoke("init", {options({{"wavidx", 1}, {"recordtime", 10}})}), FB::variant(true));
  EXPECT_EQ(state(*bridge), 1);
  recordTake(*bridge, 2);
  const std::string path = filename(*bridge);
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(path.ends_with(".wav")) << path;
  // soxi -r prints the sample rate, so the take must be written at 8000 Hz.
  EXPECT_EQ(qvtest::commandOutput("soxi -r '" + path + "'"), "8000\n");

  // Upload returns one id per file, here the single id 0, and hands the uploader the path as
  // UTF-16.
  EXPECT_EQ(bridge->invoke("upload", {}), FB::variant(FB::VariantList{std::uint64_t{0}}));
  EXPECT_EQ(uploader->added, (std::vector<std::u16string>{base::utf8ToWide(path)}));
  // closeAll sets the state back to 0 and clears filename, but the file itself stays until the
  // bridge is released below.
  EXPECT_EQ(bridge->invoke("closeAll", {}), FB::variant(true));
  EXPECT_EQ(state(*bridge), 0);
  EXPECT_EQ(filename(*bridge), "");
  bridge.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "the recorder's results go with the bridge";
}

TEST_F(SoundBridgeTest, InitWithoutADeviceFailsAndSaysWhy) {
  // With no wave-in devices the count is 0, and init fails with the module's device-count text.
  WaveInDevices::setDevices({});
  auto bridge = makeBridge();
  EXPECT_EQ(bridge->getProperty("wavDeviceNum"), FB::variant(0));
  EXPECT_EQ(bridge->invoke("init", {options({{"wavidx", 0}})}), FB::variant(false));
  EXPECT_EQ(bridge->getProperty("errorInfo"), FB::variant(std::u16string(u"TTonetrap::Init State Device Count,0")));
}

// Calls a page can get wrong: each gives false and an errorInfo that says
// why, in the recorder's own form.
TEST_F(SoundBridgeTest, WrongCallsSayWhatWentWrong) {
  WaveInDevices::setDevices({u"Desk microphone"});
  // The bridge's own message, used for an absent wavidx and also for wavidx -1.
  const std::u16string missing = u"TSoundRecorder::init Missing Option wavidx";
  const struct {
    const char* what;
    const char* member;
    std::vector<std::pair<std::string, FB::variant>> options;  // for init
    bool withOptions;
    std::u16string errorInfo;
  } cases[] = {
      {"init without options", "init", {}, false, missing},
      {"init with an empty object", "init", {}, true, missing},
      {"init without wavidx", "init", {{"size", 1}, {"recordtime", 5}}, true, missing},
      {"init with wavidx -1", "init", {{"wavidx", -1}}, true, missing},
      {"init with a microphone that is not there", "init", {{"wavidx", 99}}, true,
       u"TTonetrap::Init waveInOpen Error,2"},
      {"init one past the microphone after the wave mapper", "init", {{"wavidx", 2}}, true,
       u"TTonetrap::Init waveInOpen Error,2"},
      {"start before init", "start", {}, false, u"TTonetrap::Record State Error,0"},
      {"stop before init", "stop", {}, false, u"TTonetrap::StopRecord Invalid State,0"},
      {"pause before init", "pause", {}, false, u"TTonetrap::Pause Invalid State,0"},
  };
  // Each case gets a fresh bridge, so no error or state carries over from the case before; every
  // failure leaves the state at 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bridge = makeBridge();
    // When withOptions is false, init gets no argument at all, which differs from passing an empty
    // object.
    const FB::VariantList args = c.withOptions ? FB::VariantList{options(c.options)} : FB::VariantList{};
    EXPECT_EQ(bridge->invoke(c.member, args), FB::variant(false));
    EXPECT_EQ(bridge->getProperty("errorInfo"), FB::variant(c.errorInfo));
    EXPECT_EQ(state(*bridge), 0);
  }

  // The bridge's own error stays the last one across calls that succeed,
  // until the module reports a failure of its own.
  auto bridge = makeBridge();
  // Reading wavDeviceNum after the failed init leaves errorInfo holding the bridge's message; the
  // failing start then replaces it with the module's text.
  EXPECT_EQ(bridge->invoke("init", {options({})}), FB::variant(false));
  EXPECT_EQ(bridge->getProperty("wavDeviceNum"), FB::variant(1));
  EXPECT_EQ(bridge->getProperty("errorInfo"), FB::variant(missing));
  EXPECT_EQ(bridge->invoke("start", {}), FB::variant(false));
  EXPECT_EQ(bridge->getProperty("errorInfo"), FB::variant(std::u16string(u"TTonetrap::Record State Error,0")));
  // The device count itself still asks for the wave mapper.
  EXPECT_EQ(bridge->invoke("init", {options({{"wavidx", 1}})}), FB::variant(true));
  EXPECT_EQ(bridge->invoke("closeAll", {}), FB::variant(true));
}

TEST_F(SoundBridgeTest, TwoBridgesKeepTheirOwnResults) {
  auto first = makeBridge();
  auto second = makeBridge();
  // Each bridge records one buffer through the same loaded module.
  for (auto* bridge : {first.get(), second.get()}) {
    ASSERT_EQ(bridge->invoke("init", {options({{"wavidx", 0}})}), FB::variant(true));
    recordTake(*bridge, 1);
  }
  const std::string firstPath = filename(*first);
  const std::string secondPath = filename(*second);
  EXPECT_NE(firstPath, secondPath);
  // Releasing the first bridge deletes only its own file; the second bridge's file stays.
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(firstPath));
  EXPECT_TRUE(std::filesystem::exists(secondPath));
  second->invoke("closeAll", {});
}

}  // namespace
