#include "platform/media/WaveIn.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/media/WaveInDevices.h"
#include "platform/win/Event.h"

using namespace media;

namespace {

GSM610WAVEFORMAT gsm8000() {
  GSM610WAVEFORMAT format;
  format.wfx = {WAVE_FORMAT_GSM610, 1, 8000, 1625, kGsmBlockAlign, 0, 2};
  format.wSamplesPerBlock = kGsmSamplesPerBlock;
  return format;
}

class WaveInTest : public ::testing::Test {
 protected:
  void SetUp() override { WaveInDevices::reset(); }
  void TearDown() override {
    EXPECT_EQ(WaveInDevices::openCount(), 0u);
    WaveInDevices::reset();
  }
};

}  // namespace

TEST_F(WaveInTest, DevicesAndTheMapperAnswerByIdentifier) {
  WaveInDevices::setDevices({u"Left", u"A name longer than thirty-one characters"});
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  WAVEINCAPSW caps;
  ASSERT_EQ(waveInGetDevCapsW(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname), u"A name longer than thirty-one c");
  ASSERT_EQ(waveInGetDevCapsW(UINT_PTR(-1), &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname), WaveInDevices::mapperName());
  EXPECT_EQ(waveInGetDevCapsW(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

TEST_F(WaveInTest, OpenChecksDeviceAndFormat) {
  HWAVEIN handle = nullptr;
  GSM610WAVEFORMAT format = gsm8000();
  EXPECT_EQ(waveInOpen(&handle, 1, &format.wfx, 0, 0, 0), MMSYSERR_BADDEVICEID);
  format.wfx.nBlockAlign = 64;
  EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &format.wfx, 0, 0, 0), WAVERR_BADFORMAT);
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 11025, 22050, 2, 8, 0};
  ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &pcm, 0, 0, CALLBACK_EVENT | WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  WaveInDevices::setDevices({});
  EXPECT_EQ(waveInOpen(&handle, WAVE_MAPPER, &pcm, 0, 0, 0), MMSYSERR_NODRIVER);
}

TEST_F(WaveInTest, BuffersComeBackInOrderAndResetHandsBackTheRest) {
  WaveInDevices::setPacing(WavePacing::Manual);
  const win::HANDLE event = win::CreateEventW(nullptr, false, false, u"");
  HWAVEIN handle = nullptr;
  GSM610WAVEFORMAT format = gsm8000();
  ASSERT_EQ(waveInOpen(&handle, 0, &format.wfx, event, 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  std::vector<char> memory(2 * 1700);
  WAVEHDR headers[2];
  for (int i = 0; i < 2; ++i) {
    headers[i].lpData = memory.data() + i * 1700;
    headers[i].dwBufferLength = 1700;
    EXPECT_EQ(waveInAddBuffer(handle, &headers[i], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveInPrepareHeader(handle, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(handle, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  // deliver() returns once the owner answers; stopping the device answers.
  std::thread owner([&] {
    win::WaitForSingleObject(event, win::INFINITE);
    waveInStop(handle);
  });
  ASSERT_TRUE(WaveInDevices::deliver(1));
  owner.join();
  EXPECT_EQ(headerFlags(headers[0]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(headers[0].dwBytesRecorded, 1690u);  // whole 65-byte blocks only
  EXPECT_EQ(headerFlags(headers[1]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_INQUEUE);
  EXPECT_EQ(waveInUnprepareHeader(handle, &headers[1], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(handle), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(headerFlags(headers[1]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(headers[1].dwBytesRecorded, 0u);
  for (WAVEHDR& header : headers) EXPECT_EQ(waveInUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  win::CloseHandle(event);
}

TEST_F(WaveInTest, HeardGivesTheSourceSamplesByNumber) {
  WaveInDevices::setSamples({1, -2, 3});
  std::int16_t out[5];
  WaveInDevices::heard(2, 5, 8000, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 5), (std::vector<std::int16_t>{3, 1, -2, 3, 1}));
  WaveInDevices::setTone(2000, 100);
  WaveInDevices::heard(0, 5, 8000, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 5), (std::vector<std::int16_t>{0, 100, 0, -100, 0}));
}
