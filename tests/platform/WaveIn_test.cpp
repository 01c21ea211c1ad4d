/*
 * Tests the emulated waveIn API. WaveInDevices sets the device list, the pacing and the sound
 * source; the tests open GSM 6.10 or PCM formats, queue prepared WAVEHDR buffers and watch them
 * come back done. A buffer is prepared, added, filled and handed back by a delivery, stop or
 * reset, then unprepared before the device is closed. Unpreparing a queued buffer, or closing
 * while one is queued, is refused. Under manual pacing the test delivers blocks itself; in real
 * time CaptureClock decides how many whole blocks are due.
 */
#include "platform/media/WaveIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/media/CaptureClock.h"
#include "platform/media/WaveInDevices.h"
#include "platform/win/Event.h"

using namespace media;

namespace {

// Waits (bounded, not timed) until the probe holds.
bool eventually(const std::function<bool()>& probe) {
  // Stops after 30000 rounds of at least 1 ms each, then probes once more, so the result reflects
  // the last state.
  for (int round = 0; round < 30000 && !probe(); ++round) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return probe();
}

GSM610WAVEFORMAT gsm8000(DWORD rate = 8000) {
  GSM610WAVEFORMAT format;
  // The format is mono, with rate * kGsmBlockAlign / kGsmSamplesPerBlock bytes a second and no
  // bits per sample; cbSize 2 covers the wSamplesPerBlock word that follows.
  format.wfx = {WAVE_FORMAT_GSM610, 1, rate, rate * kGsmBlockAlign / kGsmSamplesPerBlock, kGsmBlockAlign, 0, 2};
  format.wSamplesPerBlock = kGsmSamplesPerBlock;
  return format;
}

class WaveInTest : public ::testing::Test {
 protected:
  void SetUp() override { WaveInDevices::reset(); }
  void TearDown() override {
    // Every test must close its handle; one left open fails here.
    EXPECT_EQ(WaveInDevices::openCount(), 0u);
    WaveInDevices::reset();
    if (event_ != 0) win::CloseHandle(event_);
  }

  // Opens device 0 for GSM at `rate` samples a second, reporting to event_,
  // and queues `count` prepared buffers of `length` bytes (headers_).
  HWAVEIN openWithBuffers(std::size_t count, DWORD length, DWORD rate = 8000) {
    // The event is auto-reset, so each wait consumes one signal.
    event_ = win::CreateEventW(nullptr, false, false, u"");
    HWAVEIN handle = nullptr;
    GSM610WAVEFORMAT format = gsm8000(rate);
    EXPECT_EQ(waveInOpen(&handle, 0, &format.wfx, event_, 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    // All buffers share memory_ and the headers point into it, so neither vector may be
    // reallocated while the device holds them.
    memory_.assign(count * length, 0);
    headers_.assign(count, WAVEHDR{});
    for (std::size_t i = 0; i < count; ++i) {
      headers_[i].lpData = memory_.data() + i * length;
      headers_[i].dwBufferLength = length;
      // Adding a buffer before it is prepared must be refused, so the first add checks that rule.
      EXPECT_EQ(waveInAddBuffer(handle, &headers_[i], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
      EXPECT_EQ(waveInPrepareHeader(handle, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      EXPECT_EQ(waveInAddBuffer(handle, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    return handle;
  }

  win::HANDLE event_ = 0;
  std::vector<char> memory_;
  std::vector<WAVEHDR> headers_;
};

}  // namespace

TEST_F(WaveInTest, DevicesAndTheMapperAnswerByIdentifier) {
  WaveInDevices::setDevices({u"Left", u"A name longer than thirty-one characters"});
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  WAVEINCAPSW caps;
  ASSERT_EQ(waveInGetDevCapsW(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  // The long name is cut to 31 characters, the room szPname leaves for the terminator.
  EXPECT_EQ(std::u16string(caps.szPname), u"A name longer than thirty-one c");
  // UINT_PTR(-1) is WAVE_MAPPER, which answers with the mapper's own name.
  ASSERT_EQ(waveInGetDevCapsW(UINT_PTR(-1), &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname), WaveInDevices::mapperName());
  // With two devices, only identifiers 0 and 1 are valid.
  EXPECT_EQ(waveInGetDevCapsW(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

TEST_F(WaveInTest, OpenChecksDeviceAndFormat) {
  HWAVEIN handle = nullptr;
  GSM610WAVEFORMAT format = gsm8000();
  // Device 1 is refused with the devices that reset() leaves.
  EXPECT_EQ(waveInOpen(&handle, 1, &format.wfx, 0, 0, 0), MMSYSERR_BADDEVICEID);
  // 64 is not the GSM block size, so the same format is now rejected.
  format.wfx.nBlockAlign = 64;
  EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format.wfx, 0, 0, 0), WAVERR_BADFORMAT);
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 11025, 22050, 2, 8, 0};
  // A PCM format is accepted through the mapper even with CALLBACK_EVENT and no event handle.
  ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &pcm, 0, 0, CALLBACK_EVENT | WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  WaveInDevices::setDevices({});
  // With no devices at all, even the mapper reports no driver.
  EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &pcm, 0, 0, 0), MMSYSERR_NODRIVER);
}

TEST_F(WaveInTest, BuffersComeBackInOrderAndResetHandsBackTheRest) {
  // Under manual pacing, buffers fill only when the test calls deliver or deliverBlocks.
  WaveInDevices::setPacing(WavePacing::Manual);
  // A 1700-byte buffer holds 26 whole 65-byte blocks (1690 bytes); the last 10 bytes stay unused.
  const HWAVEIN handle = openWithBuffers(2, 1700);
  std::vector<WAVEHDR>& headers = headers_;
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  // deliver() returns once the owner answers; stopping the device answers.
  std::thread owner([&] {
    win::WaitForSingleObject(event_, win::INFINITE);
    // Stopping the device from the owner thread is what lets deliver(1) return.
    waveInStop(handle);
  });
  ASSERT_TRUE(WaveInDevices::deliver(1));
  owner.join();
  EXPECT_EQ(headerFlags(headers[0]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(headers[0].dwBytesRecorded, 1690u);  // whole 65-byte blocks only
  EXPECT_EQ(headerFlags(headers[1]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_INQUEUE);
  // The second buffer is still queued, so unpreparing it and closing the device are both refused.
  EXPECT_EQ(waveInUnprepareHeader(handle, &headers[1], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(handle), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  // Reset returns the queued buffer marked done, with nothing recorded.
  EXPECT_EQ(headerFlags(headers[1]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(headers[1].dwBytesRecorded, 0u);
  for (WAVEHDR& header : headers) EXPECT_EQ(waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
}

// A device stopped or reset partway through a buffer hands it back with the
// whole blocks it holds, as the recorders keep them.
TEST_F(WaveInTest, StopAndResetHandBackWhatTheBufferHoldsSoFar) {
  WaveInDevices::setPacing(WavePacing::Manual);
  // 1625 bytes is exactly 25 blocks.
  const HWAVEIN handle = openWithBuffers(3, 1625);
  std::vector<WAVEHDR>& headers = headers_;
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  EXPECT_FALSE(WaveInDevices::deliverBlocks(25, 100)) << "a whole buffer is deliver()'s";
  // Three and then four blocks land in the first buffer, 7 of its 25, so it is not yet done.
  ASSERT_TRUE(WaveInDevices::deliverBlocks(3));
  ASSERT_TRUE(WaveInDevices::deliverBlocks(4));
  EXPECT_EQ(headerFlags(headers[0]) & WHDR_DONE, 0u) << "still being filled";
  ASSERT_EQ(waveInStop(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(headerFlags(headers[0]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(headers[0].dwBytesRecorded, 7u * 65);
  EXPECT_EQ(headerFlags(headers[1]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_INQUEUE) << "empty: it stays queued";

  // After the restart, blocks go to the second buffer, which stayed queued.
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaveInDevices::deliverBlocks(2));
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  // Reset hands back the partly filled second buffer (2 blocks) and the untouched third buffer
  // (0).
  EXPECT_EQ(headers[1].dwBytesRecorded, 2u * 65);
  EXPECT_EQ(headers[2].dwBytesRecorded, 0u);
  for (WAVEHDR& header : headers) {
    EXPECT_EQ(headerFlags(header) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
}

// In real time a device delivers by the clock: after t seconds, every
// whole block of sound due by then, however the buffers' lengths divide
// it, and the sound due while no buffer was queued goes into the next.
TEST_F(WaveInTest, RealTimeDeliversTheSoundTheClockMadeDueWithoutDrift) {
  // Under manual time the clock moves only when advance is called.
  CaptureClock::useManualTime();
  // One second's buffer at 11025 samples a second holds 34 whole blocks,
  // 0.987 seconds: a device that handed back a full buffer every second
  // would fall behind by 13 ms a second.
  const HWAVEIN handle = openWithBuffers(3, 2239, 11025);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  CaptureClock::advance(std::chrono::seconds(3));  // 103 blocks due, room for 102
  // The return of the third buffer is polled for rather than assumed to be immediate.
  ASSERT_TRUE(eventually([&] { return (headerFlags(headers_[2]) & WHDR_DONE) != 0; }));
  // Each buffer takes 34 blocks (2210 of its 2239 bytes), so the three buffers hold 102 of the 103
  // blocks due.
  for (const WAVEHDR& header : headers_) EXPECT_EQ(header.dwBytesRecorded, 34u * 65);
  EXPECT_FALSE(WaveInDevices::caughtUp(50)) << "a block is due and no buffer is queued";

  // Requeuing the first buffer gives the waiting block somewhere to go.
  ASSERT_EQ(waveInAddBuffer(handle, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaveInDevices::caughtUp());
  CaptureClock::advance(std::chrono::milliseconds(900));  // 3.9 s: 134 blocks due
  ASSERT_TRUE(WaveInDevices::caughtUp());
  EXPECT_EQ(headerFlags(headers_[0]) & WHDR_DONE, 0u) << "still being filled";
  ASSERT_EQ(waveInStop(handle), MMSYSERR_NOERROR);
  // 134 - 102 = 32 blocks: the one due at 3 s plus the 31 that fell due since.
  EXPECT_EQ(headers_[0].dwBytesRecorded, (134u - 3 * 34) * 65) << "with the block due while none was queued";

  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  for (WAVEHDR& header : headers_) EXPECT_EQ(waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  // The clock mode is shared, so real time is put back for the tests that follow.
  CaptureClock::useRealTime();
}

TEST_F(WaveInTest, HeardGivesTheSourceSamplesByNumber) {
  WaveInDevices::setSamples({1, -2, 3});
  std::int16_t out[5];
  // Starting at sample 2 of three, the source wraps round: 3, 1, -2, 3, 1.
  WaveInDevices::heard(2, 5, 8000, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 5), (std::vector<std::int16_t>{3, 1, -2, 3, 1}));
  WaveInDevices::setTone(2000, 100);
  // A 2000 Hz tone at 8000 samples a second gives four samples a cycle, so an amplitude of 100
  // gives 0, 100, 0, -100, 0.
  WaveInDevices::heard(0, 5, 8000, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 5), (std::vector<std::int16_t>{0, 100, 0, -100, 0}));
}
