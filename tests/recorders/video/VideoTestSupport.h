#pragma once
// The video suites' common ground: a private temporary folder, the
// synthetic camera as driver 0, one waveform input device, capture time
// that moves only when a test moves it, and no capture window left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/media/CaptureClock.h"
#include "platform/media/CaptureDrivers.h"
#include "platform/media/VideoCapture.h"
#include "platform/media/WaveInDevices.h"
#include "platform/win/ScriptedUser.h"
#include "tests/recorders/RecorderTestSupport.h"
#include "tests/support/MediaProbe.h"

namespace qvtest {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media::CaptureClock::useManualTime();
    media::CaptureDrivers::install({media::CaptureDrivers::synthetic(u"Synthetic Camera")});
    media::WaveInDevices::reset();
    win::ScriptedUser::reset();
  }
  void TearDown() override {
    EXPECT_TRUE(media::captureWindows().empty());
    EXPECT_EQ(media::WaveInDevices::openCount(), 0u);
    media::CaptureDrivers::reset();
    media::WaveInDevices::reset();
    media::CaptureClock::useRealTime();
    win::ScriptedUser::reset();
  }

  // The one capture window of the engine under test.
  static media::CaptureWindowState window() {
    media::CaptureWindowState state;
    const auto windows = media::captureWindows();
    EXPECT_EQ(windows.size(), 1u);
    if (!windows.empty()) media::captureWindowState(windows[0], &state);
    return state;
  }

  PrivateTempFolder folder_;
};

}  // namespace qvtest
