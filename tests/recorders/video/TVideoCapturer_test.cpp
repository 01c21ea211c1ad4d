/*
 * Tests TVideoCapturer through its states (Closed, Ready, Recording, Recorded, Compressing,
 * Compressed), using the synthetic camera, waveform devices, scripted dialogs and manual capture
 * clock that VideoTest sets up. Each test gets a fresh engine in engine_. The helpers record and
 * compress wrap the usual Init, StartRecord, clock advance and Compress sequence, and they wait
 * for state changes by polling. Results are checked by probing the output streams and by decoding
 * frames whose counter band spells the frame index. The file system and devices are checked too,
 * after CloseAll and after the engine is destroyed.
 */
#include "modules/recorders/video/TVideoCapturer.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/gui/Window.h"
#include "platform/media/AviFile.h"
#include "tests/recorders/video/VideoTestSupport.h"

namespace {

using namespace std::chrono_literals;
using media::CaptureClock;

class TVideoCapturerTest : public qvtest::VideoTest {
 protected:
  // The engine is destroyed first so that the windows, devices and files it holds are released
  // before the base TearDown checks that no capture window or waveform device remains open.
  void TearDown() override {
    engine_.reset();
    VideoTest::TearDown();
  }

  // Valid only while engine_ is set. Tests that reset engine_ make no further engine() calls.
  TVideoCapturer& engine() { return *engine_; }
  // State changes can arrive after the call that caused them returns, so the state is polled
  // instead of read once.
  bool stateBecomes(int state) {
    return qvtest::eventually([&] { return engine_->GetState() == state; });
  }
  // A take: started, the clock moved by `length`, and then either ended by
  // the time limit (which `length` reaches) or stopped.
  enum class End { AtLimit, ByStop };
  // ASSERT failures here return only from this helper, not from the calling test. With
  // End::AtLimit, length must reach the time limit given to Init, or the state never becomes
  // Recorded; for example, Init(1, ...) pairs with record(1s).
  void record(CaptureClock::Micros length, End end = End::AtLimit) {
    ASSERT_TRUE(engine().StartRecord()) << engine().LastErrorMsg();
    ASSERT_TRUE(stateBecomes(VdoRecording));
    CaptureClock::advance(length);
    // Stop comes only after the clock has moved, so a stopped take still holds length worth of
    // frames.
    if (end == End::ByStop) {
      ASSERT_TRUE(engine().Stop());
    }
    ASSERT_TRUE(stateBecomes(VdoRecorded));
  }
  // Returns the result path in UTF-8, or "" when the run failed or did not end in Compressed.
  // EXPECT is used rather than ASSERT so the caller can still inspect the state and LastErrorMsg
  // after a failure.
  std::string compress(bool withMethodSelect) {
    EXPECT_TRUE(engine().Compress(withMethodSelect)) << engine().LastErrorMsg();
    EXPECT_TRUE(qvtest::eventually([&] { return engine().GetState() != VdoCompressing; }));
    char16_t path[1024] = u"";
    if (engine().GetState() != VdoCompressed || !engine().GetAVIFilePath(path, 1024)) return {};
    return base::wideToUtf8(path);
  }

  // What the counter band of each decoded 160×120 frame spells: the
  // synthetic camera's frame index.
  static std::vector<int> counterBands(const std::string& frames) {
    // Each decoded frame is 160×120 pixels at 3 bytes per pixel, which is 57,600 bytes.
    constexpr std::size_t kWidth = 160, kFrameBytes = 160 * 120 * 3;
    std::vector<int> indices;
    // The condition stops before a trailing partial frame, so no read goes past frames.size().
    for (std::size_t frame = 0; frame + kFrameBytes <= frames.size(); frame += kFrameBytes) {
      int index = 0;
      // Sixteen cells 10 pixels wide are sampled at their centres, x = 5, 15, …, 155 on row 8,
      // most significant bit first. For example, only the last two cells green gives index 3.
      for (std::size_t bit = 0; bit < 16; ++bit) {
        const std::size_t x = bit * 10 + 5, y = 8;
        // The offset +1 selects the green byte of a 3-byte pixel. The unsigned char cast keeps
        // bytes above 127 from reading as negative chars.
        const auto green = static_cast<unsigned char>(frames[frame + (y * kWidth + x) * 3 + 1]);
        index = index << 1 | (green > 128);
      }
      indices.push_back(index);
    }
    return indices;
  }
  // The sequence 0, 1, …, count−1 is what in-order frames with none dropped decode to.
  static std::vector<int> firstIndices(int count) {
    std::vector<int> indices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indices[static_cast<std::size_t>(i)] = i;
    return indices;
  }

  std::unique_ptr<TVideoCapturer> engine_ = std::make_unique<TVideoCapturer>();
};

TEST_F(TVideoCapturerTest, ANewEngineIsClosedWithAnEmptyError) {
  EXPECT_EQ(engine().GetState(), VdoClosed);
  EXPECT_EQ(engine().LastErrorMsg(), "");
  // A live engine holds one user of the AVI file library, and destroying it releases that user.
  EXPECT_EQ(media::aviFileLibraryUsers(), 1);
  engine_.reset();
  EXPECT_EQ(media::aviFileLibraryUsers(), 0);
}

TEST_F(TVideoCapturerTest, CaptureTimeOutsideOneToSixtySecondsBecomesSixty) {
  const struct {
    int asked;
    unsigned limit;
  } cases[] = {{0, 60}, {-5, 60}, {61, 60}, {1, 1}, {60, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    ASSERT_TRUE(engine().Init(c.asked, 0, -1, -1)) << engine().LastErrorMsg();
    const auto setup = window().setup;
    EXPECT_TRUE(setup.fLimitEnabled);
    EXPECT_EQ(setup.wTimeLimit, c.limit);
    EXPECT_TRUE(setup.fYield);
    EXPECT_FALSE(setup.fMakeUserHitOKToCapture);
    EXPECT_EQ(setup.wPercentDropForError, 50u);
    EXPECT_FALSE(setup.fAbortLeftMouse);
    EXPECT_FALSE(setup.fAbortRightMouse);
    // vKeyAbort is left at the value of a default-constructed CAPTUREPARMS.
    EXPECT_EQ(setup.vKeyAbort, media::CAPTUREPARMS{}.vKeyAbort);  // as the driver had it
    // CloseAll brings the engine back to Closed, which the next iteration's Init requires.
    engine().CloseAll();
  }
}

TEST_F(TVideoCapturerTest, InitShowsATopmostPreviewOfTheChosenSize) {
  const struct {
    int size;
    int width, height;
  } cases[] = {{0, 160, 120}, {1, 240, 180}, {2, 320, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(engine().Init(10, c.size, -1, -1)) << engine().LastErrorMsg();
    EXPECT_EQ(engine().GetState(), VdoReady);
    const media::HWND preview = media::captureWindows().at(0);
    EXPECT_EQ(win::GetWindowTextW(preview), u"Capture Window");
    EXPECT_EQ(static_cast<std::uint32_t>(win::GetWindowLongW(preview, win::GWL_STYLE)), 0x90C00000u);
    EXPECT_TRUE(win::GetWindowLongW(preview, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST);
    win::RECT rect;
    ASSERT_TRUE(win::GetWindowRect(preview, &rect));
    EXPECT_EQ(rect, (win::RECT{0, 0, c.width, c.height}));
    const auto state = window();
    EXPECT_EQ(state.videoFormat.biWidth, c.width);
    EXPECT_EQ(state.videoFormat.biHeight, c.height);
    // 24-bit frames: for example, 320 × 240 × 3 = 230,400 bytes.
    EXPECT_EQ(state.videoFormat.biSizeImage, static_cast<media::DWORD>(c.width * c.height * 3));
    EXPECT_TRUE(state.previewing);
    EXPECT_EQ(state.previewRate, 66u);
    const std::string capture = base::wideToUtf8(state.captureFile);
    // Init creates the capture file in the test's private folder, and CloseAll deletes it again.
    EXPECT_EQ(std::filesystem::path(capture).parent_path(), folder_.path());
    EXPECT_EQ(std::filesystem::path(capture).filename().string().substr(0, 3), "Vdo");
    EXPECT_TRUE(std::filesystem::exists(capture));
    engine().CloseAll();
    EXPECT_FALSE(std::filesystem::exists(capture));
  }
}

TEST_F(TVideoCapturerTest, InitFailuresLeaveNoWindowAndTheEngineClosed) {
  EXPECT_FALSE(engine().Init(10, 3, -1, -1));
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid CapSize,3");
  EXPECT_TRUE(media::captureWindows().empty());
  EXPECT_EQ(engine().GetState(), VdoClosed);

  // The error text carries the version's high word: 0x0109 = 265.
  media::setVideoForWindowsVersion(0x01090000);
  EXPECT_FALSE(engine().Init(10, 0, -1, -1));
  EXPECT_EQ(engine().LastErrorMsg(), "Version too old,265");
  // Restores a version that Init accepts, for the rest of the test.
  media::setVideoForWindowsVersion(0x010A0000);

  // With no driver installed every connection attempt fails, and Init leaves no window behind.
  media::CaptureDrivers::reset();
  EXPECT_FALSE(engine().Init(10, 0, -1, 3));
  EXPECT_EQ(engine().LastErrorMsg(), "Can't connect video driver,9");
  EXPECT_TRUE(media::captureWindows().empty());
  EXPECT_EQ(engine().GetState(), VdoClosed);

  media::CaptureDrivers::install({media::CaptureDrivers::synthetic(u"Camera")});
  ASSERT_TRUE(engine().Init(10, 0, -1, -1));
  // A second Init without CloseAll is refused with the current state (1, Ready) in the text, and
  // the existing window stays.
  EXPECT_FALSE(engine().Init(10, 0, -1, -1));
  EXPECT_EQ(engine().LastErrorMsg(), "VdoState Error in init,1");
  EXPECT_EQ(media::captureWindows().size(), 1u);
}

// A temporary folder whose path is not valid UTF-8 cannot be named by the
// engine: Init says so instead of recording into another folder.
TEST_F(TVideoCapturerTest, ATemporaryFolderThatIsNotUtf8FailsInit) {
  const qvtest::NonUtf8TempFolder odd(folder_.path());
  EXPECT_FALSE(engine().Init(10, 0, -1, -1));
  EXPECT_EQ(engine().LastErrorMsg(), "TTonetrap::Init GetTempFileName Error," + std::to_string(EILSEQ));
  EXPECT_TRUE(media::captureWindows().empty());
  EXPECT_EQ(engine().GetState(), VdoClosed);
  // A failed Init also leaves nothing in the folder it could not name.
  EXPECT_TRUE(odd.empty());
}

TEST_F(TVideoCapturerTest, AMissingDriverFallsBackToTheFirstThatConnects) {
  media::CaptureDriver busy = media::CaptureDrivers::synthetic(u"Busy");
  busy.opens = false;
  media::CaptureDrivers::install({busy, media::CaptureDrivers::synthetic(u"Free")});
  // Driver 5 does not exist and driver 0 will not open, so Init connects to driver 1. Success does
  // not clear the error text left by the attempts.
  ASSERT_TRUE(engine().Init(10, 0, -1, 5));
  EXPECT_EQ(window().driver, 1);
  // The text names the last driver that failed: the busy one, after 5.
  EXPECT_EQ(engine().LastErrorMsg(), "Can't connect video driver,0");
  engine().CloseAll();

  // With a single driver, preferred index 5 fails and index 0 connects, so the text names 5.
  media::CaptureDrivers::install({media::CaptureDrivers::synthetic(u"Only")});
  ASSERT_TRUE(engine().Init(10, 0, -1, 5));
  EXPECT_EQ(engine().LastErrorMsg(), "Can't connect video driver,5");
  EXPECT_EQ(window().driver, 0);
}

TEST_F(TVideoCapturerTest, WithoutAWaveformDeviceVideoIsRecordedWithoutSound) {
  // With an empty device list, Init still succeeds but turns sound off in the setup.
  media::WaveInDevices::setDevices({});
  ASSERT_TRUE(engine().Init(1, 0, 0, 0));
  EXPECT_FALSE(window().setup.fCaptureAudio);
  for (const bool enable : {true, false}) {
    // Both enabling and disabling are refused while no device exists.
    EXPECT_FALSE(engine().EnableAudio(enable));
    EXPECT_EQ(engine().LastErrorMsg(), "Audio device is not installed,0");
  }
  record(1s);
  const std::string result = compress(false);
  const auto probe = qvtest::probeStreams(result);
  EXPECT_EQ(probe.at("0.codec_name"), "mjpeg");
  EXPECT_EQ(probe.count("1.codec_name"), 0u);
  // A microphone plugged in afterwards is found by the next Init.
  engine().CloseAll();
  // Restores the single default waveform device.
  media::WaveInDevices::reset();
  ASSERT_TRUE(engine().Init(1, 0, 0, 0));
  EXPECT_TRUE(window().setup.fCaptureAudio);
  EXPECT_TRUE(engine().EnableAudio(false));
  EXPECT_TRUE(engine().EnableAudio(true));
  record(1s);
  EXPECT_EQ(qvtest::probeStreams(compress(false)).at("1.codec_name"), "pcm_u8");
  // And unplugged again, the next Init records without sound.
  engine().CloseAll();
  media::WaveInDevices::setDevices({});
  ASSERT_TRUE(engine().Init(1, 0, 0, 0));
  EXPECT_FALSE(window().setup.fCaptureAudio);
  EXPECT_FALSE(engine().EnableAudio(true));
}

TEST_F(TVideoCapturerTest, EnableAudioSwitchesSoundInTheCaptureSetup) {
  // Before Init the engine is Closed, state 0, which the text names.
  EXPECT_FALSE(engine().EnableAudio(true));
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in EnableAudio,0");
  ASSERT_TRUE(engine().Init(10, 0, -1, -1));
  EXPECT_TRUE(window().setup.fCaptureAudio);
  ASSERT_TRUE(engine().EnableAudio(false));
  EXPECT_FALSE(window().setup.fCaptureAudio);
  ASSERT_TRUE(engine().EnableAudio(true));
  EXPECT_TRUE(window().setup.fCaptureAudio);
}

TEST_F(TVideoCapturerTest, ATakeCompressesToMotionJpegWithEightKilohertzMonoSound) {
  ASSERT_TRUE(engine().Init(1, 0, 0, 0));
  record(1s);  // the time limit ends it
  EXPECT_EQ(engine().GetState(), VdoRecorded);
  const std::string result = compress(false);
  ASSERT_FALSE(result.empty()) << engine().LastErrorMsg();
  EXPECT_EQ(engine().GetState(), VdoCompressed);
  EXPECT_EQ(std::filesystem::path(result).parent_path(), folder_.path());
  EXPECT_TRUE(result.ends_with("1.avi"));

  const auto probe = qvtest::probeStreams(result);
  EXPECT_EQ(probe.at("0.codec_name"), "mjpeg");
  EXPECT_EQ(probe.at("0.width"), "160");
  EXPECT_EQ(probe.at("0.height"), "120");
  // Fifteen frames in one second, matching the 66,667 µs frame period (1,000,000 / 66,667 ≈ 15 per
  // second).
  EXPECT_EQ(probe.at("0.nb_frames"), "15");
  EXPECT_EQ(probe.at("0.r_frame_rate"), "1000000/66667");
  EXPECT_EQ(probe.at("1.codec_name"), "pcm_u8");
  EXPECT_EQ(probe.at("1.sample_rate"), "8000");
  EXPECT_EQ(probe.at("1.channels"), "1");
  const auto sound = qvtest::decodeSoundU8(result);
  ASSERT_TRUE(sound);
  // 8000 one-byte mono samples make one second at 8 kHz.
  EXPECT_EQ(sound->size(), 8000u);
  // The frames come in order: each one's counter band spells its index.
  const auto frames = qvtest::decodeFramesRgb(result);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 15u * 160 * 120 * 3);
  EXPECT_EQ(counterBands(*frames), firstIndices(15));
}

TEST_F(TVideoCapturerTest, OperationsRefusedInTheWrongStateNameTheState) {
  EXPECT_FALSE(engine().Stop());
  // The trailing number is the numeric state: Closed 0, Ready 1, Recording 2, Compressed 5.
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in Stop,0");
  EXPECT_FALSE(engine().StartRecord());
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in StartRecord,0");
  ASSERT_TRUE(engine().Init(60, 0, -1, -1));
  EXPECT_FALSE(engine().Compress(false));
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in Compress,1");
  ASSERT_TRUE(engine().StartRecord());
  ASSERT_TRUE(stateBecomes(VdoRecording));
  EXPECT_FALSE(engine().StartRecord());
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in StartRecord,2");
  EXPECT_FALSE(engine().EnableAudio(true));
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in EnableAudio,2");
  // A take ended by Stop after 100 ms is still a recording that can be compressed.
  CaptureClock::advance(100ms);
  ASSERT_TRUE(engine().Stop());
  EXPECT_EQ(engine().GetState(), VdoRecorded);
  ASSERT_FALSE(compress(false).empty());
  // Once Compressed, the engine refuses another run until a new take is recorded.
  EXPECT_FALSE(engine().Compress(false));
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in Compress,5");
}

TEST_F(TVideoCapturerTest, CodecSelectionCancelledUsesTheBuiltInCodec) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  record(1s);
  // The cancel is queued before compress(true) opens the dialog. The built-in codec is then used,
  // not a failure.
  win::ScriptedUser::cancel(win::ScriptedUser::Dialog::Compression);
  const std::string result = compress(true);
  EXPECT_EQ(qvtest::probeStreams(result).at("0.codec_name"), "mjpeg");
  const auto calls = win::ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dialog, win::ScriptedUser::Dialog::Compression);
  // The compression dialog is owned by the preview window.
  EXPECT_EQ(calls[0].owner, media::captureWindows().at(0));
  EXPECT_EQ(calls[0].flags, 7u);
}

TEST_F(TVideoCapturerTest, CodecChosenByTheUserIsUsedAndOneNotInstalledFailsTheRun) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  record(1s);
  // The four-character code includes its trailing space; the result probes as raw video.
  win::ScriptedUser::chooseCompression(u"DIB ", 10000);
  std::string result = compress(true);
  EXPECT_EQ(qvtest::probeStreams(result).at("0.codec_name"), "rawvideo");

  // StartRecord is accepted directly from Compressed for a new take.
  ASSERT_TRUE(engine().StartRecord());
  ASSERT_TRUE(stateBecomes(VdoRecording));
  CaptureClock::advance(1s);
  ASSERT_TRUE(stateBecomes(VdoRecorded));
  win::ScriptedUser::chooseCompression(u"XVID", 10000);
  // A failed run returns the engine to Recorded and keeps the capture file, so Compress can be
  // called again.
  EXPECT_EQ(compress(true), "");
  EXPECT_EQ(engine().GetState(), VdoRecorded);
  const std::string error = engine().LastErrorMsg();
  EXPECT_TRUE(error.starts_with("Can't make compress stream,")) << error;
  // The code is cast to uint32_t so that it matches the unsigned number in the text.
  EXPECT_TRUE(error.ends_with("," + std::to_string(static_cast<std::uint32_t>(media::AVIERR_NOCOMPRESSOR)))) << error;
  // The capture file is intact: the run can be made again.
  result = compress(false);
  EXPECT_EQ(qvtest::probeStreams(result).at("0.nb_frames"), "15");
}

// A codec with delta frames: the result's index marks as key frames only
// the frames the codec made as such, so players seek to them and decode
// every frame after.
TEST_F(TVideoCapturerTest, KeyFramesAreTheCodecsOwn) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  record(1s);
  win::ScriptedUser::chooseCompression(u"ZMBV", 10000, 5);
  const std::string result = compress(true);
  ASSERT_FALSE(result.empty()) << engine().LastErrorMsg();
  const auto probe = qvtest::probeStreams(result);
  EXPECT_EQ(probe.at("0.codec_name"), "zmbv");
  EXPECT_EQ(probe.at("0.nb_frames"), "15");
  const auto flags = qvtest::commandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=flags "
                                           "-of csv=p=0 '" + result + "'");
  ASSERT_TRUE(flags);
  std::string keys;
  // Builds one character per packet line: 'K' when the line starts with K, otherwise '.'.
  for (std::size_t at = 0; at < flags->size(); at = flags->find('\n', at) + 1) keys += (*flags)[at] == 'K' ? 'K' : '.';
  // A key frame every fifth frame, as the scripted choice asked.
  EXPECT_EQ(keys, "K....K....K....");

  // Lossless: every frame decodes to the camera's picture, its counter band
  // spelling its index.
  const auto frames = qvtest::decodeFramesRgb(result);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 15u * 160 * 120 * 3);
  EXPECT_EQ(counterBands(*frames), firstIndices(15));
}

// A file planted where the result's name would be, were it to follow from
// the capture file's name, does not stop the compress run.
TEST_F(TVideoCapturerTest, APlantedFileDoesNotStopACompressRun) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  // Right after Init the folder holds only the capture file. The stem drops its four-character
  // ".avi".
  const std::string capture = folder_.path() + "/" + folder_.names().at(0);
  const std::string stem = capture.substr(0, capture.size() - 4);
  // Plants stem0.avi, stem1.avi and stem2.avi before the take.
  for (const char* digit : {"0", "1", "2"}) std::ofstream(stem + digit + ".avi") << "planted";
  record(1s);
  const std::string result = compress(false);
  ASSERT_FALSE(result.empty()) << engine().LastErrorMsg();
  EXPECT_TRUE(result.ends_with("1.avi"));
  EXPECT_EQ(qvtest::probeStreams(result).at("0.nb_frames"), "15");
  std::ifstream planted(stem + "1.avi");
  // The result also ends in "1.avi", yet the planted file of that name is untouched, so the result
  // is not written to stem + "1.avi".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(planted), {}), "planted");
}

TEST_F(TVideoCapturerTest, EachResultReplacesThePreviousAndDestroyDeletesTheLast) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  record(1s);
  const std::string first = compress(false);
  record(1s);
  const std::string second = compress(false);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  // Results are numbered by run, 1 then 2, and each new result deletes the previous one.
  EXPECT_TRUE(first.ends_with("1.avi") && second.ends_with("2.avi")) << first << " " << second;
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  engine().CloseAll();
  // CloseAll deletes the capture file but keeps the last result; only destroying the engine
  // deletes that.
  EXPECT_EQ(folder_.names(), std::vector<std::string>{std::filesystem::path(second).filename().string()});
  char16_t buffer[8] = u"keep";
  // While Closed, GetAVIFilePath fails and leaves the buffer as it was.
  EXPECT_FALSE(engine().GetAVIFilePath(buffer, 8));
  EXPECT_EQ(std::u16string(buffer), u"keep");
  EXPECT_EQ(engine().LastErrorMsg(), "TTonetrap::GetAVIFilePath State Error,0");
  engine().CloseAll();  // twice is harmless
  engine_.reset();
  EXPECT_TRUE(folder_.names().empty());
}

TEST_F(TVideoCapturerTest, CloseAllDuringACompressRunEndsClosedWithTheErrorKept) {
  ASSERT_TRUE(engine().Init(60, 2, -1, -1));
  // A five-second take at the largest size gives the compress run time to be under way when
  // CloseAll arrives.
  record(5s, End::ByStop);
  // Init in Recorded fails. Its error text is saved to show that the interrupted run does not
  // overwrite it.
  EXPECT_FALSE(engine().Init(60, 2, -1, -1));
  const std::string error = engine().LastErrorMsg();
  ASSERT_TRUE(engine().Compress(false));
  engine().CloseAll();
  EXPECT_EQ(engine().GetState(), VdoClosed);
  EXPECT_EQ(engine().LastErrorMsg(), error);
  EXPECT_TRUE(media::captureWindows().empty());
  engine_.reset();
  EXPECT_TRUE(folder_.names().empty());
}

TEST_F(TVideoCapturerTest, CloseAllWhileRecordingStopsTheCapture) {
  ASSERT_TRUE(engine().Init(60, 0, -1, -1));
  ASSERT_TRUE(engine().StartRecord());
  ASSERT_TRUE(stateBecomes(VdoRecording));
  // CloseAll is called straight from Recording, without Stop.
  engine().CloseAll();
  EXPECT_EQ(engine().GetState(), VdoClosed);
  // Initialised again, the handle records anew.
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  record(1s);
  EXPECT_FALSE(compress(false).empty());
}

TEST_F(TVideoCapturerTest, CaptureWindowErrorsReachTheLastErrorText) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  const std::string capture = base::wideToUtf8(window().captureFile);
  // A directory with the capture file's name makes the capture window fail to open it. Its error
  // id reaches LastErrorMsg through the error callback, and the state stays Ready.
  std::filesystem::remove(capture);
  std::filesystem::create_directory(capture);
  EXPECT_FALSE(engine().StartRecord());
  EXPECT_EQ(engine().LastErrorMsg(), "capErrorCallBack,413");
  EXPECT_EQ(engine().GetState(), VdoReady);
  std::filesystem::remove(capture);
  // The next capture clears the window's error: the callback gets id 0.
  record(1s);
  // The callback also reports a cleared error, with id 0, and that too replaces the text.
  EXPECT_EQ(engine().LastErrorMsg(), "capErrorCallBack,0");
}

// The capture reports its start before StartRecord returns: from then on
// the state reads Recording until the take ends.
TEST_F(TVideoCapturerTest, StartRecordReturnsWithTheEngineRecording) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  ASSERT_TRUE(engine().StartRecord());
  EXPECT_EQ(engine().GetState(), VdoRecording);
  ASSERT_TRUE(engine().Stop());
  EXPECT_EQ(engine().GetState(), VdoRecorded);
}

// A take whose capture file could not be written whole (the disk full) is
// no recording: the engine goes back to Ready with the capture window's
// error, and Compress is refused instead of encoding what was cut short.
TEST_F(TVideoCapturerTest, ATakeTheCaptureFileCouldNotHoldLeavesTheEngineReady) {
  ASSERT_TRUE(engine().Init(1, 0, -1, -1));
  {
    // The capture file is limited to 4096 bytes while full is in scope, far too little for one
    // second of video.
    const qvtest::FileSizeLimit full(4096);
    ASSERT_TRUE(engine().StartRecord()) << engine().LastErrorMsg();
    CaptureClock::advance(1s);
    // The cut-short take ends in Ready, not Recorded.
    ASSERT_TRUE(stateBecomes(VdoReady));
  }
  EXPECT_EQ(engine().LastErrorMsg(), "capErrorCallBack," + std::to_string(media::IDS_CAP_WRITEERROR));
  EXPECT_FALSE(engine().Compress(false));
  EXPECT_EQ(engine().LastErrorMsg(), "Invalid VDO State in Compress,1");

  // With room again, the next take is a recording.
  record(1s);
  EXPECT_FALSE(compress(false).empty());
}

TEST_F(TVideoCapturerTest, CaptureDriversAreCountedAndNamed) {
  media::CaptureDrivers::install({media::CaptureDrivers::synthetic(u"First"),
                                  media::CaptureDrivers::synthetic(u"Second camera"),
                                  media::CaptureDrivers::synthetic(u"Third")});
  EXPECT_EQ(TVideoCapturer::GetCapDeviceNum(), 3);
  // The six-unit buffer is prefilled so that a truncation shows.
  char16_t name[6] = u"?????";
  ASSERT_TRUE(TVideoCapturer::GetCapDeviceDescription(1, name, 6));
  EXPECT_EQ(std::u16string(name), u"Seco");  // at most length - 2 from the driver, then the zero
  // Index 3 is past the three installed drivers. A negative index and a zero-length buffer are
  // refused as well.
  EXPECT_FALSE(TVideoCapturer::GetCapDeviceDescription(3, name, 6));
  EXPECT_FALSE(TVideoCapturer::GetCapDeviceDescription(-1, name, 6));
  EXPECT_FALSE(TVideoCapturer::GetCapDeviceDescription(0, name, 0));
  media::CaptureDrivers::reset();
  EXPECT_EQ(TVideoCapturer::GetCapDeviceNum(), 0);
}

}  // namespace
