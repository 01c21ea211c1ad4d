/*
 * Checks TVideoRecorder over the video module loaded from the deliverables folder, with the
 * microphones, capture drivers and capture clock controlled by the VideoTest fixture. Tests call
 * invoke and getProperty as a page would, and poll the state with reaches because it changes after
 * the call returns. The recording test walks the states 1 after init, 2 while recording, 3 once
 * the one-second record time has passed and 5 after compress. It then uploads the file and checks
 * that both the file and the fixture folder are empty once the bridge is gone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bridges/TVideoRecorder.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/base/utf.h"
#include "tests/bridges/CountingUploader.h"
#include "tests/recorders/video/VideoTestSupport.h"

// The video bridge over the real video module, loaded from beside the
// plug-in file in the build's deliverables folder.
namespace {

using namespace std::chrono_literals;

class VideoBridgeTest : public qvtest::VideoTest {
 protected:
  std::shared_ptr<TVideoRecorder> makeBridge() {
    return std::make_shared<TVideoRecorder>(QV_DIST_DIR "/npQVPlugin.so", uploader);
  }
  FB::JSObjectPtr options(std::vector<std::pair<std::string, FB::variant>> members) {
    auto page = FB::testing::PageObject::create(host);
    for (auto& [name, value] : members) page->set(name, value);
    return page;
  }
  // Polls through qvtest::eventually until the state matches, and returns false if it never does.
  static bool reaches(TVideoRecorder& bridge, int state) {
    return qvtest::eventually([&] { return bridge.getProperty("state").convert_cast<int>() == state; });
  }
  // Converts a text variant to UTF-8 so that comparisons and failure messages print readably.
  static std::string text(const FB::variant& v) { return base::wideToUtf8(v.convert_cast<std::u16string>()); }

  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
};

TEST_F(VideoBridgeTest, ErrorTextOfAFailedStopAndASecondInit) {
  auto bridge = makeBridge();
  // Stop on a bridge that was never initialised fails, and errorInfo then holds the module's text.
  EXPECT_EQ(bridge->invoke("stop", {}), FB::variant(false));
  EXPECT_EQ(text(bridge->getProperty("errorInfo")), "Invalid VDO State in Stop,0");
  ASSERT_EQ(bridge->invoke("init", {options({{"wavidx", 0}, {"capidx", 0}})}), FB::variant(true))
      << text(bridge->getProperty("errorInfo"));
  EXPECT_EQ(bridge->getProperty("state"), FB::variant(1));
  // A second init while the state is still 1 must fail.
  EXPECT_EQ(bridge->invoke("init", {options({{"wavidx", 0}, {"capidx", 0}})}), FB::variant(false))
      << "only a closed recorder initialises";
  EXPECT_EQ(bridge->invoke("closeAll", {}), FB::variant(true));
  EXPECT_EQ(bridge->getProperty("state"), FB::variant(0));
}

TEST_F(VideoBridgeTest, DevicesAreCountedAndNamed) {
  media::WaveInDevices::setDevices({u"Desk microphone", u"Headset"});
  media::CaptureDrivers::install({media::CaptureDrivers::synthetic(u"Camera A"),
                                  media::CaptureDrivers::synthetic(u"Camera B")});
  auto bridge = makeBridge();
  EXPECT_EQ(bridge->getProperty("wavDeviceNum"), FB::variant(2));
  EXPECT_EQ(bridge->getProperty("capDeviceNum"), FB::variant(2));
  EXPECT_EQ(text(bridge->invoke("wavDeviceDesc", {1})), "Headset");
  EXPECT_EQ(text(bridge->invoke("capDeviceDesc", {1})), "Camera B");
  // Index 2 is past both cameras, so the description comes back as empty text.
  EXPECT_EQ(text(bridge->invoke("capDeviceDesc", {2})), "");
}

TEST_F(VideoBridgeTest, RecordingIsCompressedUploadedAndGoesWithTheBridge) {
  auto bridge = makeBridge();
  // A recordtime of 1 together with the one-second clock advance below is what ends the recording.
  ASSERT_EQ(bridge->invoke("init", {options({{"wavidx", 0}, {"capidx", 0}, {"recordtime", 1}, {"size", 1}})}),
            FB::variant(true));
  ASSERT_EQ(bridge->invoke("start", {}), FB::variant(true));
  ASSERT_TRUE(reaches(*bridge, 2));
  // The capture clock moves only when advanced, so the record time runs out just here.
  media::CaptureClock::advance(1s);
  ASSERT_TRUE(reaches(*bridge, 3));
  // Until compression there is no file name and nothing to upload.
  EXPECT_EQ(text(bridge->getProperty("filename")), "");
  EXPECT_EQ(bridge->invoke("upload", {}), FB::variant(FB::VariantList{}));
  // Compress is given false; if state 5 never comes, the failure message shows errorInfo.
  ASSERT_EQ(bridge->invoke("compress", {false}), FB::variant(true));
  ASSERT_TRUE(reaches(*bridge, 5)) << text(bridge->getProperty("errorInfo"));

  const std::string path = text(bridge->getProperty("filename"));
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const auto probe = qvtest::probeStreams(path);
  // The probe must report stream 0 as a video stream.
  EXPECT_EQ(probe.at("0.codec_type"), "video");
  EXPECT_EQ(bridge->invoke("upload", {}), FB::variant(FB::VariantList{std::uint64_t{0}}));
  EXPECT_EQ(uploader->added, (std::vector<std::u16string>{base::utf8ToWide(path)}));
  bridge->invoke("closeAll", {});
  bridge.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "the recorder's results go with the bridge";
  // Once the bridge is gone, the fixture's folder must hold no leftover files.
  EXPECT_TRUE(folder_.names().empty());
}

}  // namespace
