// The module as the plug-in meets it: loaded with dlopen from the
// deliverables folder, its exports bound by name.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/utf.h"
#include "tests/recorders/ModuleLoader.h"
#include "tests/recorders/sound/SoundTestSupport.h"

namespace {

struct Exports {
  void* (*createRecorder)();
  void (*destroyRecorder)(void*);
  int (*initRecorder)(void*, int, int, int);
  int (*getRecorderState)(void*);
  bool (*recorderStart)(void*);
  bool (*recorderStop)(void*);
  bool (*recorderPause)(void*);
  bool (*recorderCloseAll)(void*);
  bool (*recorderGetLastErrorMsg)(void*, char*, int);
  bool (*recorderGetResult)(void*, char16_t*, int);
  int (*recorderGetDeviceNum)(void*);
  bool (*recorderGetDeviceDescription)(void*, int, char16_t*, std::size_t);
};

class TonetrapModule : public qvtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_TRUE(module_.loaded()) << module_.error();
    module_.bind(x_.createRecorder, "createRecorder");
    module_.bind(x_.destroyRecorder, "destroyRecorder");
    module_.bind(x_.initRecorder, "initRecorder");
    module_.bind(x_.getRecorderState, "getRecorderState");
    module_.bind(x_.recorderStart, "recorderStart");
    module_.bind(x_.recorderStop, "recorderStop");
    module_.bind(x_.recorderPause, "recorderPause");
    module_.bind(x_.recorderCloseAll, "recorderCloseAll");
    module_.bind(x_.recorderGetLastErrorMsg, "recorderGetLastErrorMsg");
    module_.bind(x_.recorderGetResult, "recorderGetResult");
    module_.bind(x_.recorderGetDeviceNum, "recorderGetDeviceNum");
    module_.bind(x_.recorderGetDeviceDescription, "recorderGetDeviceDescription");
  }
  std::string lastError(void* handle, int length = 1024) {
    return qvtest::lastErrorThrough(x_.recorderGetLastErrorMsg, handle, length);
  }

  qvtest::LoadedModule module_{QV_DIST_DIR "/" QV_TONETRAP_FILE};
  Exports x_{};
};

}  // namespace

// Internal C++ symbols must not resolve through the loaded module; only the C functions bound in
// SetUp are meant to be reachable.
TEST_F(TonetrapModule, ExportsOnlyItsCFunctions) {
  for (const char* hidden : {"_ZN9TTonetrap4InitEiii", "_ZN9recorders13TRecorderCoreD1Ev"}) {
    EXPECT_EQ(module_.symbol(hidden), nullptr) << hidden;
  }
  // nm lists the module's whole dynamic symbol table, so this catches any exported symbol that
  // mentions the class, not just the two probed above.
  const auto symbols = qvtest::commandOutput("nm -D --defined-only '" QV_DIST_DIR "/" QV_TONETRAP_FILE "'");
  // The command itself can fail; without its output the search below would mean nothing.
  ASSERT_TRUE(symbols);
  EXPECT_EQ(symbols->find("TTonetrap"), std::string::npos);
}

// Buffers are preset to "xy" so the checks at the end can show that no failing call wrote into
// them.
TEST_F(TonetrapModule, NullHandleGivesEachFunctionsFailureValue) {
  char narrow[4] = "xy";
  char16_t wide[4] = u"xy";
  // A null handle makes initRecorder answer 3; a real handle answers 0 on success, as the later
  // tests show.
  EXPECT_EQ(x_.initRecorder(nullptr, 0, 10, 0), 3);
  EXPECT_EQ(x_.getRecorderState(nullptr), -1);
  EXPECT_FALSE(x_.recorderStart(nullptr));
  EXPECT_FALSE(x_.recorderStop(nullptr));
  EXPECT_FALSE(x_.recorderPause(nullptr));
  EXPECT_FALSE(x_.recorderCloseAll(nullptr));
  EXPECT_FALSE(x_.recorderGetLastErrorMsg(nullptr, narrow, 4));
  EXPECT_FALSE(x_.recorderGetResult(nullptr, wide, 4));
  EXPECT_EQ(x_.recorderGetDeviceNum(nullptr), 0);
  EXPECT_FALSE(x_.recorderGetDeviceDescription(nullptr, 0, wide, 4));
  EXPECT_STREQ(narrow, "xy");
  EXPECT_EQ(std::u16string(wide), u"xy");
  // Destroying a null handle has to return quietly; the test only passes if this call does not
  // crash.
  x_.destroyRecorder(nullptr);
}

TEST_F(TonetrapModule, ANewHandleIsClosedWithAnEmptyErrorThatLaterFailuresFill) {
  void* handle = x_.createRecorder();
  ASSERT_NE(handle, nullptr);
  // State 0 is what a fresh handle reports, before any initRecorder.
  EXPECT_EQ(x_.getRecorderState(handle), 0);
  EXPECT_EQ(lastError(handle), "");
  EXPECT_FALSE(x_.recorderStop(handle));
  // The message names the failing step and ends with the state it was in, here 0.
  EXPECT_EQ(lastError(handle), "TTonetrap::StopRecord Invalid State,0");
  // A buffer of length 10 holds 9 characters plus the terminator, so "TTonetrap::StopRecord…" is
  // cut to "TTonetrap".
  EXPECT_EQ(lastError(handle, 10), "TTonetrap");
  ASSERT_EQ(x_.initRecorder(handle, 0, 10, 0), 0);
  EXPECT_EQ(lastError(handle), "TTonetrap::StopRecord Invalid State,0");  // kept across successes
  EXPECT_TRUE(x_.recorderCloseAll(handle));
  // A second CloseAll on a closed handle still answers true.
  EXPECT_TRUE(x_.recorderCloseAll(handle));  // twice is harmless
  x_.destroyRecorder(handle);
}

TEST_F(TonetrapModule, DevicesCountAndNameThroughTheHandle) {
  // Installs a fake list of two wave-in devices; the handle's count and names come from it.
  media::WaveInDevices::setDevices({u"Desk microphone", u"Headset"});
  void* handle = x_.createRecorder();
  EXPECT_EQ(x_.recorderGetDeviceNum(handle), 2);
  char16_t name[64];
  ASSERT_TRUE(x_.recorderGetDeviceDescription(handle, 1, name, 64));
  EXPECT_EQ(std::u16string(name), u"Headset");
  // Index -1 is not a device: it names the wave mapper instead.
  ASSERT_TRUE(x_.recorderGetDeviceDescription(handle, -1, name, 64));
  EXPECT_EQ(std::u16string(name), media::WaveInDevices::mapperName());
  // Index 2 equals the count, so there is nothing to name and the call fails.
  EXPECT_FALSE(x_.recorderGetDeviceDescription(handle, 2, name, 64));
  // A device index equal to the count records through the wave mapper.
  EXPECT_EQ(x_.initRecorder(handle, 0, 10, 2), 0);
  x_.destroyRecorder(handle);
}

TEST_F(TonetrapModule, TwoTakesThenDestroyLeaveNoFileBehind) {
  void* handle = x_.createRecorder();
  ASSERT_EQ(x_.initRecorder(handle, 0, 100, 0), 0);
  char16_t before[8] = u"keep";
  // Before any take there is no result, and the caller's buffer keeps "keep".
  EXPECT_FALSE(x_.recorderGetResult(handle, before, 8));
  EXPECT_EQ(std::u16string(before), u"keep");
  std::string results[2];
  for (std::string& result : results) {
    ASSERT_TRUE(x_.recorderStart(handle));
    // Feeds one delivery of audio from the fake device, so the take has something to write.
    ASSERT_TRUE(media::WaveInDevices::deliver(1));
    ASSERT_TRUE(x_.recorderStop(handle));
    // Stop finishes asynchronously; the loop polls until state 4, and only then is the result path
    // readable. On timeout the last error is printed.
    ASSERT_TRUE(qvtest::eventually([&] { return x_.getRecorderState(handle) == 4; })) << lastError(handle);
    char16_t path[1024];
    ASSERT_TRUE(x_.recorderGetResult(handle, path, 1024));
    result = base::wideToUtf8(path);
  }
  // After two takes only the latest file remains, so each new take discards the file of the one
  // before.
  EXPECT_FALSE(std::filesystem::exists(results[0]));
  EXPECT_TRUE(std::filesystem::exists(results[1]));
  x_.destroyRecorder(handle);
  EXPECT_FALSE(std::filesystem::exists(results[1]));
  EXPECT_TRUE(folder_.names().empty());
}
