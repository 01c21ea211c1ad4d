/*
 * Tests the capture window layer with two installed drivers, a synthetic camera that opens and a
 * listed one that refuses, under a clock the test moves by hand. Each test gets a fresh window
 * whose status and error callbacks write to global atomics. Captures started by capCaptureSequence
 * are awaited by polling those atomics with eventually, while CaptureClock::advance decides how
 * many frames fall due. Capture files are checked with the probe helpers against the synthetic
 * driver's frames, and TearDown expects no capture window left before restoring drivers and real
 * time.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/gui/Window.h"
#include "platform/media/CaptureClock.h"
#include "platform/media/CaptureDrivers.h"
#include "platform/media/VideoCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/MediaProbe.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

// What the callbacks saw, for the window under test.
std::atomic<int> gBegins{0}, gEnds{0}, gLastError{-1};

// Counts the begin and end status ids and ignores all others.
LRESULT onStatus(HWND, int id, const char16_t*) {
  if (id == IDS_CAP_BEGIN) ++gBegins;
  if (id == IDS_CAP_END) ++gEnds;
  return 0;
}

// Keeps the last error id, including the 0 that a later capture reports.
LRESULT onError(HWND, int id, const char16_t*) {
  gLastError = id;
  return 1;
}

// Polls every millisecond for at least 30 seconds, then probes once more, so the result is that of
// the last probe.
bool eventually(const std::function<bool()>& probe) {
  for (int i = 0; i < 30000 && !probe(); ++i) std::this_thread::sleep_for(1ms);
  return probe();
}

class CaptureWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureClock::useManualTime();
    // Index 0 opens; the busy driver at index 1 is listed but has `opens` set to false.
    CaptureDrivers::install({CaptureDrivers::synthetic(u"Synthetic Camera"),
                             [] {
                               CaptureDriver busy = CaptureDrivers::synthetic(u"Busy Camera");
                               busy.opens = false;
                               return busy;
                             }()});
    gBegins = gEnds = 0;
    gLastError = -1;
    window_ = capCreateCaptureWindowW(u"Capture Window", 0x90C00000, 0, 0, 160, 120, 0, 0);
    ASSERT_NE(window_, 0u);
    capSetCallbackOnStatus(window_, onStatus);
    capSetCallbackOnError(window_, onError);
  }
  void TearDown() override {
    win::DestroyWindow(window_);
    EXPECT_TRUE(captureWindows().empty());
    CaptureDrivers::reset();
    CaptureClock::useRealTime();
  }

  // Connects the synthetic driver at 160×120 and points the capture at a
  // file of the scratch folder.
  void readyToCapture(bool sound, UINT seconds) {
    ASSERT_TRUE(capDriverConnect(window_, 0));
    BITMAPINFO format{};
    ASSERT_EQ(capGetVideoFormat(window_, &format, sizeof format), sizeof format);
    // 160 * 120 * 3 = 57600 bytes of 24-bit pixels.
    format.bmiHeader.biWidth = 160;
    format.bmiHeader.biHeight = 120;
    format.bmiHeader.biSizeImage = 160 * 120 * 3;
    ASSERT_TRUE(capSetVideoFormat(window_, &format, sizeof format));
    const PCMWAVEFORMAT pcm = pcmFormat(2, 11025, 8);
    ASSERT_TRUE(capSetAudioFormat(window_, &pcm, sizeof pcm));
    CAPTUREPARMS setup;
    ASSERT_TRUE(capCaptureGetSetup(window_, &setup, sizeof setup));
    // fLimitEnabled with wTimeLimit ends the capture after `seconds` of capture clock time.
    setup.fYield = 1;
    setup.fCaptureAudio = sound;
    setup.fLimitEnabled = 1;
    setup.wTimeLimit = seconds;
    ASSERT_TRUE(capCaptureSetSetup(window_, &setup, sizeof setup));
    ASSERT_TRUE(capFileSetCaptureFile(window_, folder_.wide("capture.avi").c_str()));
  }
  std::string capturePath() const { return folder_.native("capture.avi").string(); }

  // Rebuilds what the decoder yields for frames 0 to count - 1, turning bottom-up BGR into
  // top-down RGB; this loop takes rows as 160 * 3 = 480 bytes with no padding.
  static std::string syntheticFrames(int count) {
    BITMAPINFOHEADER format;
    format.biWidth = 160;
    format.biHeight = 120;
    format.biBitCount = 24;
    std::string rgb;
    std::vector<BYTE> frame(160 * 120 * 3);
    for (int i = 0; i < count; ++i) {
      CaptureDrivers::paintSynthetic(static_cast<std::uint64_t>(i), format, frame.data());
      for (int y = 119; y >= 0; --y)
        for (int x = 0; x < 160; ++x) {
          const BYTE* p = frame.data() + (y * 160 + x) * 3;
          rgb += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
        }
    }
    return rgb;
  }

  ScratchFolder folder_;
  HWND window_ = 0;
};

TEST_F(CaptureWindowTest, IsAWindowWithTheGivenTitleAndStyle) {
  EXPECT_EQ(win::GetWindowTextW(window_), u"Capture Window");
  EXPECT_EQ(static_cast<DWORD>(win::GetWindowLongW(window_, win::GWL_STYLE)), 0x90C00000u);
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(window_, &rect));
  EXPECT_EQ(rect, (win::RECT{0, 0, 160, 120}));
  EXPECT_EQ(captureWindows(), std::vector<HWND>{window_});
}

TEST_F(CaptureWindowTest, MacrosFailOnAHandleThatIsNoWindow) {
  // window_ + 2 is taken as a handle with no window, so each macro on it fails while the real
  // window still works.
  const HWND gone = window_ + 2;
  EXPECT_FALSE(capDriverConnect(gone, 0));
  EXPECT_FALSE(capSetUserData(gone, 7));
  EXPECT_FALSE(capCaptureSequence(gone));
  EXPECT_TRUE(capSetUserData(window_, 7));
  EXPECT_EQ(capGetUserData(window_), 7);
}

TEST_F(CaptureWindowTest, DriversAreListedAndConnectedByIndex) {
  char16_t name[8], version[16];
  ASSERT_TRUE(capGetDriverDescriptionW(0, name, 8, version, 16));
  EXPECT_EQ(std::u16string(name), u"Synthet");  // cut to the buffer, zero-ended
  EXPECT_EQ(std::u16string(version), u"1.0");
  // Index 1 is the busy driver and index 2 is past the list.
  EXPECT_TRUE(capGetDriverDescriptionW(1, name, 8, version, 16));
  EXPECT_FALSE(capGetDriverDescriptionW(2, name, 8, version, 16));
  EXPECT_FALSE(capDriverConnect(window_, 1));  // listed, but busy
  EXPECT_FALSE(capDriverConnect(window_, 2));
  // Format queries and preview both fail until a driver is connected.
  EXPECT_EQ(capGetVideoFormat(window_, nullptr, 0), 0u);  // no driver yet
  EXPECT_FALSE(capPreview(window_, 1));
  ASSERT_TRUE(capDriverConnect(window_, 0));
  BITMAPINFO format{};
  EXPECT_EQ(capGetVideoFormat(window_, &format, sizeof format), 44u);
  // The synthetic driver starts at 320 wide and 24 bits.
  EXPECT_EQ(format.bmiHeader.biWidth, 320);
  EXPECT_EQ(format.bmiHeader.biBitCount, 24);
  EXPECT_TRUE(capPreviewRate(window_, 66));
  EXPECT_TRUE(capPreview(window_, 1));
  CaptureWindowState state;
  ASSERT_TRUE(captureWindowState(window_, &state));
  EXPECT_EQ(state.driver, 0);
  EXPECT_TRUE(state.previewing);
  EXPECT_EQ(state.previewRate, 66u);
}

TEST_F(CaptureWindowTest, VideoFormatsTheDriverCannotTakeAreRefused) {
  ASSERT_TRUE(capDriverConnect(window_, 0));
  const auto with = [](LONG width, LONG height, WORD bits, DWORD size) {
    BITMAPINFO f{};
    f.bmiHeader.biWidth = width;
    f.bmiHeader.biHeight = height;
    f.bmiHeader.biBitCount = bits;
    f.bmiHeader.biSizeImage = size;
    return f;
  };
  // Each bad format is off in one field: a zero width, 8 bits, a 100-byte image size, or a width
  // of 5000.
  for (const BITMAPINFO& bad : {with(0, 120, 24, 0), with(160, 120, 8, 160 * 120), with(160, 120, 24, 100),
                                with(5000, 120, 24, 5000 * 120 * 3)})
    EXPECT_FALSE(capSetVideoFormat(window_, &bad, sizeof bad));
  const BITMAPINFO good = with(240, 180, 24, 240 * 180 * 3);
  EXPECT_TRUE(capSetVideoFormat(window_, &good, sizeof good));
}

TEST_F(CaptureWindowTest, ACaptureRunsToItsTimeLimitOnTheCaptureTask) {
  readyToCapture(/*sound=*/true, /*seconds=*/1);
  ASSERT_TRUE(capCaptureSequence(window_));
  ASSERT_TRUE(eventually([] { return gBegins == 1; }));
  EXPECT_EQ(gEnds, 0);
  // One second of clock reaches the time limit, which at 15 frames a second gives 15 frames.
  CaptureClock::advance(1s);
  ASSERT_TRUE(eventually([] { return gEnds == 1; }));

  // 15 frames a second, each the driver's frame of that index.
  const auto probe = qvtest::probeStreams(capturePath());
  EXPECT_EQ(probe.at("0.codec_name"), "rawvideo");
  EXPECT_EQ(probe.at("0.nb_frames"), "15");
  EXPECT_EQ(probe.at("1.codec_name"), "pcm_u8");
  EXPECT_EQ(probe.at("1.sample_rate"), "11025");
  EXPECT_EQ(probe.at("1.channels"), "2");
  const auto frames = qvtest::decodeFramesRgb(capturePath());
  ASSERT_TRUE(frames);
  EXPECT_TRUE(*frames == syntheticFrames(15));
  const auto sound = qvtest::decodeSoundU8(capturePath());
  ASSERT_TRUE(sound);
  // One second of 8-bit stereo at 11025 Hz is 2 * 11025 bytes.
  EXPECT_EQ(sound->size(), 2u * 11025);  // one second, both channels
}

TEST_F(CaptureWindowTest, StopEndsTheCaptureAtTheMomentItWasAsked) {
  readyToCapture(/*sound=*/false, /*seconds=*/60);
  ASSERT_TRUE(capCaptureSequence(window_));
  ASSERT_TRUE(eventually([] { return gBegins == 1; }));
  EXPECT_FALSE(capCaptureSequence(window_));  // one capture at a time
  CaptureClock::advance(200ms);
  ASSERT_TRUE(capCaptureStop(window_));
  EXPECT_EQ(gEnds, 1);  // reported before the stop returns
  const auto probe = qvtest::probeStreams(capturePath());
  EXPECT_EQ(probe.at("0.nb_frames"), "3");  // due at 0, 66.7 and 133.3 ms
  EXPECT_EQ(probe.count("1.codec_name"), 0u);

  // A second capture writes the file afresh.
  ASSERT_TRUE(capCaptureSequence(window_));
  ASSERT_TRUE(eventually([] { return gBegins == 2; }));
  ASSERT_TRUE(capCaptureStop(window_));
  // The clock was not moved, so only the frame due at 0 is written; the file is not appended to.
  EXPECT_EQ(qvtest::probeStreams(capturePath()).at("0.nb_frames"), "1");
}

TEST_F(CaptureWindowTest, DestroyingTheWindowEndsItsCapture) {
  readyToCapture(/*sound=*/true, /*seconds=*/60);
  ASSERT_TRUE(capCaptureSequence(window_));
  ASSERT_TRUE(eventually([] { return gBegins == 1; }));
  // Destroying the window ends the capture before returning, with one end status and only the
  // frame due at 0.
  win::DestroyWindow(window_);
  EXPECT_EQ(gEnds, 1);
  EXPECT_EQ(qvtest::probeStreams(capturePath()).at("0.nb_frames"), "1");
}

TEST_F(CaptureWindowTest, ACaptureFileThatCannotBeWrittenIsReportedAsAnError) {
  readyToCapture(/*sound=*/false, /*seconds=*/1);
  std::filesystem::remove(capturePath());
  std::filesystem::create_directory(capturePath());  // a folder now holds the name
  // The directory makes the file open fail, so the error callback gets the id and no begin is
  // reported.
  EXPECT_FALSE(capCaptureSequence(window_));
  EXPECT_EQ(gLastError, IDS_CAP_FILE_OPEN_ERROR);
  EXPECT_EQ(gBegins, 0);
  // A path in a missing folder is refused, which leaves capture.avi as the target for the next
  // capture.
  EXPECT_FALSE(capFileSetCaptureFile(window_, folder_.wide("no/such/folder.avi").c_str()));
  // The next capture clears the error it reported, with the id 0.
  std::filesystem::remove(capturePath());
  ASSERT_TRUE(capCaptureSequence(window_));
  EXPECT_EQ(gLastError, 0);
  ASSERT_TRUE(eventually([] { return gBegins == 1; }));
  ASSERT_TRUE(capCaptureStop(window_));
}

}  // namespace
