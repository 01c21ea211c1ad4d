// The module as the plug-in meets it: loaded with dlopen from the
// deliverables folder, its exports bound by name.


#include <cstddef>
#include <string>

#include "platform/base/utf.h"
#include "tests/recorders/ModuleLoader.h"
#include "tests/recorders/video/VideoTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Signatures the tests call the module's exports through; unlike the sound module, the wave device
// count takes no handle.
struct Exports {
  void* (*createRecorder)();
  void (*destroyRecorder)(void*);
  int (*initRecorder)(void*, int, int, int, int);
  int (*getRecorderState)(void*);
  bool (*enableAudio)(void*, bool);
  bool (*recorderStart)(void*);
  bool (*recorderStop)(void*);
  bool (*recorderCompress)(void*, bool);
  bool (*recorderCloseAll)(void*);
  bool (*recorderGetLastErrorMsg)(void*, char*, int);
  bool (*recorderGetResult)(void*, char16_t*, int);
  int (*recorderGetWavDeviceNum)();
  bool (*recorderGetWavDeviceDescription)(void*, int, char16_t*, std::size_t);
  int (*recorderGetCapDeviceNum)(void*);
  bool (*recorderGetCapDeviceDescription)(void*, int, char16_t*, std::size_t);
};

class FilmtrapModule : public qvtest::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    // A load failure stops the test here, printing the loader's error, before any bind runs.
    ASSERT_TRUE(module_.loaded()) << module_.error();
    module_.bind(x_.createRecorder, "createRecorder");
    module_.bind(x_.destroyRecorder, "destroyRecorder");
    module_.bind(x_.initRecorder, "initRecorder");
    module_.bind(x_.getRecorderState, "getRecorderState");
    module_.bind(x_.enableAudio, "enableAudio");
    module_.bind(x_.recorderStart, "recorderStart");
    module_.bind(x_.recorderStop, "recorderStop");
    module_.bind(x_.recorderCompress, "recorderCompress");
    module_.bind(x_.recorderCloseAll, "recorderCloseAll");
    module_.bind(x_.recorderGetLastErrorMsg, "recorderGetLastErrorMsg");
    module_.bind(x_.recorderGetResult, "recorderGetResult");
    module_.bind(x_.recorderGetWavDeviceNum, "recorderGetWavDeviceNum");
    module_.bind(x_.recorderGetWavDeviceDescription, "recorderGetWavDeviceDescription");
    module_.bind(x_.recorderGetCapDeviceNum, "recorderGetCapDeviceNum");
    module_.bind(x_.recorderGetCapDeviceDescription, "recorderGetCapDeviceDescription");
  }
  // Reads the last error through the module's own export; length is the buffer size passed, so a
  // short value shows truncation.
  std::string lastError(void* handle, int length = 1024) {
    return qvtest::lastErrorThrough(x_.recorderGetLastErrorMsg, handle, length);
  }

  qvtest::LoadedModule module_{QV_DIST_DIR "/" QV_FILMTRAP_FILE};
  // Value-initialised so every pointer starts null until SetUp binds it.
  Exports x_{};
};

TEST_F(FilmtrapModule, ExportsOnlyItsCFunctions) {
  // Searching the whole nm listing catches any exported symbol naming either internal class,
  // beyond the one probed by name.
  const auto symbols = qvtest::commandOutput("nm -D --defined-only '" QV_DIST_DIR "/" QV_FILMTRAP_FILE "'");
  ASSERT_TRUE(symbols);
  EXPECT_EQ(symbols->find("TVideoCapturer"), std::string::npos);
  EXPECT_EQ(symbols->find("TRecorderCore"), std::string::npos);
  EXPECT_EQ(module_.symbol("_ZN14TVideoCapturer4InitEiiii"), nullptr);
}

// Buffers are preset to "xy" so the final checks show that no failing call wrote into them.
TEST_F(FilmtrapModule, NullHandleGivesEachFunctionsFailureValue) {
  char narrow[4] = "xy";
  char16_t wide[4] = u"xy";
  // This module's initRecorder answers 1 for success and 0 for failure, so a null handle gives 0.
  EXPECT_EQ(x_.initRecorder(nullptr, 10, 0, -1, -1), 0);
  EXPECT_EQ(x_.getRecorderState(nullptr), -1);
  EXPECT_FALSE(x_.enableAudio(nullptr, true));
  EXPECT_FALSE(x_.recorderStart(nullptr));
  EXPECT_FALSE(x_.recorderStop(nullptr));
  EXPECT_FALSE(x_.recorderCompress(nullptr, false));
  EXPECT_FALSE(x_.recorderCloseAll(nullptr));
  EXPECT_FALSE(x_.recorderGetLastErrorMsg(nullptr, narrow, 4));
  EXPECT_FALSE(x_.recorderGetResult(nullptr, wide, 4));
  EXPECT_FALSE(x_.recorderGetWavDeviceDescription(nullptr, 0, wide, 4));
  // The handle-free wave count is absent from this list; the capture count answers 0 for a null
  // handle.
  EXPECT_EQ(x_.recorderGetCapDeviceNum(nullptr), 0);
  EXPECT_FALSE(x_.recorderGetCapDeviceDescription(nullptr, 0, wide, 4));
  EXPECT_STREQ(narrow, "xy");
  EXPECT_EQ(std::u16string(wide), u"xy");
  // Destroying a null handle must return quietly.
  x_.destroyRecorder(nullptr);
}

TEST_F(FilmtrapModule, ANewHandleIsClosedWithAnEmptyErrorThatLaterFailuresFill) {
  void* handle = x_.createRecorder();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(x_.getRecorderState(handle), 0);
  EXPECT_EQ(lastError(handle), "");
  EXPECT_FALSE(x_.recorderStop(handle));
  EXPECT_EQ(lastError(handle), "Invalid VDO State in Stop,0");
  // A length of 10 leaves room for 9 characters and the terminator, cutting the message to
  // "Invalid V".
  EXPECT_EQ(lastError(handle, 10), "Invalid V");
  // A successful init gives 1 and moves the handle to state 1.
  EXPECT_EQ(x_.initRecorder(handle, 10, 0, -1, -1), 1);
  EXPECT_EQ(x_.getRecorderState(handle), 1);
  EXPECT_EQ(lastError(handle), "Invalid VDO State in Stop,0");  // kept across successes
  // A cap size of 7 makes init fail with 0.
  EXPECT_EQ(x_.initRecorder(handle, 10, 7, -1, -1), 0);
  EXPECT_TRUE(x_.recorderCloseAll(handle));
  EXPECT_TRUE(x_.recorderCloseAll(handle));
  // After two CloseAll calls the same failing init is tried again, and the last error now names
  // the rejected cap size.
  EXPECT_EQ(x_.initRecorder(handle, 10, 7, -1, -1), 0);
  EXPECT_EQ(lastError(handle), "Invalid CapSize,7");
  x_.destroyRecorder(handle);
}

TEST_F(FilmtrapModule, DevicesAreCountedAndNamed) {
  media::WaveInDevices::setDevices({u"Desk microphone", u"Headset"});
  // Installs two fake capture drivers next to the two wave devices, so both counts below are 2.
  media::CaptureDrivers::install({media::CaptureDrivers::synthetic(u"Camera A"),
                                  media::CaptureDrivers::synthetic(u"Camera B")});
  void* handle = x_.createRecorder();
  EXPECT_EQ(x_.recorderGetWavDeviceNum(), 2);
  EXPECT_EQ(x_.recorderGetCapDeviceNum(handle), 2);
  char16_t name[64];
  ASSERT_TRUE(x_.recorderGetWavDeviceDescription(handle, 1, name, 64));
  EXPECT_EQ(std::u16string(name), u"Headset");
  // Index -1 names the wave mapper rather than a device.
  ASSERT_TRUE(x_.recorderGetWavDeviceDescription(handle, -1, name, 64));
  EXPECT_EQ(std::u16string(name), media::WaveInDevices::mapperName());
  EXPECT_FALSE(x_.recorderGetWavDeviceDescription(handle, 2, name, 64));
  ASSERT_TRUE(x_.recorderGetCapDeviceDescription(handle, 1, name, 64));
  EXPECT_EQ(std::u16string(name), u"Camera B");
  // Index 2 equals the count of capture drivers, so there is none to name.
  EXPECT_FALSE(x_.recorderGetCapDeviceDescription(handle, 2, name, 64));
  x_.destroyRecorder(handle);
}

TEST_F(FilmtrapModule, RecordCompressAndDestroyLeaveNoFileBehind) {
  void* handle = x_.createRecorder();
  // Success here is 1; on failure the last error is printed to show why.
  ASSERT_EQ(x_.initRecorder(handle, 1, 1, 0, 0), 1) << lastError(handle);
  ASSERT_TRUE(x_.recorderStart(handle));
  ASSERT_TRUE(qvtest::eventually([&] { return x_.getRecorderState(handle) == 2; }));
  // Advancing the fake capture clock a second lets the capture end and reach state 3.
  media::CaptureClock::advance(1s);
  ASSERT_TRUE(qvtest::eventually([&] { return x_.getRecorderState(handle) == 3; }));
  char16_t before[8] = u"keep";
  // At state 3 there is no result yet, and the caller's buffer keeps "keep".
  EXPECT_FALSE(x_.recorderGetResult(handle, before, 8));
  EXPECT_EQ(std::u16string(before), u"keep");
  ASSERT_TRUE(x_.recorderCompress(handle, false));
  // Compression runs asynchronously; state 5 marks the result ready, and a timeout prints the last
  // error.
  ASSERT_TRUE(qvtest::eventually([&] { return x_.getRecorderState(handle) == 5; })) << lastError(handle);
  char16_t path[1024];
  ASSERT_TRUE(x_.recorderGetResult(handle, path, 1024));
  const std::string result = base::wideToUtf8(path);
  // Reads the stream properties of the finished file, keyed by stream index: stream 0 gives width
  // and height, stream 1 the audio sample rate.
  const auto probe = qvtest::probeStreams(result);
  EXPECT_EQ(probe.at("0.width"), "240");
  EXPECT_EQ(probe.at("0.height"), "180");
  EXPECT_EQ(probe.at("1.sample_rate"), "8000");
  x_.destroyRecorder(handle);
  EXPECT_FALSE(std::filesystem::exists(result));
  EXPECT_TRUE(folder_.names().empty());
}

}  // namespace
