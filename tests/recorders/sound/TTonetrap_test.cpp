#include "modules/recorders/sound/TTonetrap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include "platform/base/utf.h"
#include "platform/media/CaptureClock.h"
#include "tests/recorders/sound/SoundTestSupport.h"

using media::WaveInDevices;
using qvtest::eventually;

namespace {

class TonetrapTest : public qvtest::SoundTest {
 protected:
  void TearDown() override {
    engine_.CloseAll();
    SoundTest::TearDown();
  }

  std::string lastError() const { return engine_.LastErrorMsg(); }

  std::string resultPath() {
    char16_t buffer[1024] = {};
    if (!engine_.GetWaveFilePath(buffer, 1024)) return "";
    return base::wideToUtf8(buffer);
  }

  bool reaches(int state) {
    return eventually([&] { return engine_.GetState() == state; });
  }

  // Records a take of `seconds` full buffers and `blocks` blocks more in
  // Manual pace, then stops it; the stop needs no more sound to act.
  void recordTake(int seconds, int blocks = 0) {
    ASSERT_TRUE(engine_.Record());
    ASSERT_TRUE(WaveInDevices::deliver(seconds));
    if (blocks > 0) {
      ASSERT_TRUE(WaveInDevices::deliverBlocks(blocks));
    }
    ASSERT_TRUE(engine_.StopRecord());
    ASSERT_TRUE(reaches(SndDone)) << lastError();
  }

  TTonetrap engine_;
};

}  // namespace

TEST_F(TonetrapTest, InitRefusesWhatItCannotRecordWith) {
  EXPECT_EQ(engine_.Init(4, 10, 0), 3);
  EXPECT_EQ(lastError(), "TTonetrap::Init Invalid EncodeType,4");
  EXPECT_EQ(engine_.GetState(), SndClosed);

  // No such device: neither a negative number but -1 nor one past the
  // count (the count itself is the wave mapper) records from another.
  const int count = static_cast<int>(media::waveInGetNumDevs());
  for (const int device : {-5, count + 1, 99}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(engine_.Init(0, 10, device), 3);
    EXPECT_EQ(lastError(), "TTonetrap::Init waveInOpen Error,2");
    EXPECT_EQ(engine_.GetState(), SndClosed);
  }

  WaveInDevices::setDevices({});
  EXPECT_EQ(engine_.Init(0, 10, 0), 2);
  EXPECT_EQ(lastError(), "TTonetrap::Init State Device Count,0");
  engine_.CloseAll();
  // The raw files of the failed attempts went with CloseAll.
  EXPECT_TRUE(folder_.names().empty());
}

// A temporary folder whose path is not valid UTF-8 cannot be named by the
// engine: Init says so instead of recording into another folder.
TEST_F(TonetrapTest, ATemporaryFolderThatIsNotUtf8FailsInit) {
  const qvtest::NonUtf8TempFolder odd(folder_.path());
  EXPECT_EQ(engine_.Init(0, 10, 0), 3);
  EXPECT_EQ(lastError(), "TTonetrap::Init GetTempFileName Error," + std::to_string(EILSEQ));
  EXPECT_EQ(engine_.GetState(), SndClosed);
  EXPECT_EQ(WaveInDevices::openCount(), 0u);
  EXPECT_TRUE(odd.empty());
}

TEST_F(TonetrapTest, InitMakesTheRawFileAndOpensTheDevice) {
  ASSERT_EQ(engine_.Init(0, 10, 0), 0);
  EXPECT_EQ(engine_.GetState(), SndReady);
  EXPECT_EQ(WaveInDevices::openCount(), 1u);
  const auto names = folder_.names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(0, 3), "Snd");
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".tmp");
  // Init again from Ready closes first: still one device and one raw file.
  ASSERT_EQ(engine_.Init(1, 10, 0), 0);
  EXPECT_EQ(WaveInDevices::openCount(), 1u);
  EXPECT_EQ(folder_.names().size(), 1u);
  engine_.CloseAll();
  EXPECT_EQ(engine_.GetState(), SndClosed);
  EXPECT_TRUE(folder_.names().empty());
}

TEST_F(TonetrapTest, OperationsOutsideTheirStatesFailWithTheState) {
  EXPECT_FALSE(engine_.Record());
  EXPECT_EQ(lastError(), "TTonetrap::Record State Error,0");
  EXPECT_FALSE(engine_.Pause());
  EXPECT_EQ(lastError(), "TTonetrap::Pause Invalid State,0");
  char16_t untouched[4] = {u'x', u'y', u'z', 0};
  EXPECT_FALSE(engine_.GetWaveFilePath(untouched, 4));
  EXPECT_EQ(std::u16string(untouched), u"xyz");
  EXPECT_EQ(lastError(), "TTonetrap::GetWaveFilePath State Error,0");

  ASSERT_EQ(engine_.Init(0, 10, 0), 0);
  ASSERT_TRUE(engine_.Record());
  ASSERT_TRUE(WaveInDevices::deliver(1));
  ASSERT_TRUE(engine_.Pause());
  ASSERT_TRUE(reaches(SndPaused));
  EXPECT_FALSE(engine_.StopRecord());
  EXPECT_EQ(lastError(), "TTonetrap::StopRecord Invalid State,3");
  EXPECT_FALSE(engine_.Pause());
  EXPECT_EQ(lastError(), "TTonetrap::Pause Invalid State,3");
}

TEST_F(TonetrapTest, TimeLimitEndsARecordingAfterItsLastWholeSecond) {
  WaveInDevices::setPacing(media::WavePacing::Immediate);
  ASSERT_EQ(engine_.Init(0, 10, 0), 0);
  ASSERT_TRUE(engine_.Record());
  ASSERT_TRUE(reaches(SndDone)) << lastError();

  const std::string path = resultPath();
  const std::string wav = qvtest::readFile(path);
  ASSERT_EQ(wav.size(), 60u + 11 * 1625 + 1);  // eleven seconds, odd: one pad byte
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(qvtest::dwordAt(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(qvtest::dwordAt(wav, 16), 20u);
  const std::string format("\x31\x00\x01\x00\x40\x1f\x00\x00\x59\x06\x00\x00\x41\x00\x00\x00\x02\x00\x40\x01", 20);
  EXPECT_EQ(wav.substr(20, 20), format);
  EXPECT_EQ(wav.substr(40, 4), "fact");
  EXPECT_EQ(qvtest::dwordAt(wav, 44), 4u);
  EXPECT_EQ(qvtest::dwordAt(wav, 48), 88000u);
  EXPECT_EQ(wav.substr(52, 4), "data");
  EXPECT_EQ(qvtest::dwordAt(wav, 56), 11u * 1625);
  EXPECT_EQ(wav.back(), '\0');

  EXPECT_EQ(qvtest::riffChunks(path), "RIFF " + std::to_string(wav.size() - 8) +
                                          " WAVE\nfmt  20\nfact 4\ndata 17875\n");
  const auto sox = qvtest::soxView(path);
  ASSERT_TRUE(sox);
  EXPECT_EQ(sox->rate, 8000);
  EXPECT_EQ(sox->samples, 11 * 8000);
  EXPECT_NEAR(sox->frequency, 440, 20);
}

TEST_F(TonetrapTest, EveryEncodeTypeGivesAWavThatSoxDecodes) {
  WaveInDevices::setPacing(media::WavePacing::Immediate);
  WaveInDevices::setTone(1000);
  const long rates[] = {8000, 11025, 22050, 44100};
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(type);
    ASSERT_EQ(engine_.Init(type, 1, 0), 0);
    ASSERT_TRUE(engine_.Record());
    ASSERT_TRUE(reaches(SndDone)) << lastError();
    const auto sox = qvtest::soxView(resultPath());
    ASSERT_TRUE(sox);
    EXPECT_EQ(sox->rate, rates[type]);
    EXPECT_NEAR(sox->frequency, 1000, 50);
  }
  engine_.CloseAll();
}

TEST_F(TonetrapTest, PausedPartsJoinTheirTakeInOneWav) {
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  ASSERT_TRUE(engine_.Record());
  ASSERT_TRUE(WaveInDevices::deliver(2));
  ASSERT_TRUE(engine_.Pause());
  ASSERT_TRUE(reaches(SndPaused));
  char16_t buffer[8];
  EXPECT_FALSE(engine_.GetWaveFilePath(buffer, 8));

  recordTake(2);
  const std::string wav = qvtest::readFile(resultPath());
  EXPECT_EQ(qvtest::dwordAt(wav, 56), 4u * 1625);
  EXPECT_EQ(qvtest::dwordAt(wav, 48), 4u * 8000);
}

// Stop and Pause act at once on what the device holds: the whole blocks of
// the buffer it was filling belong to the take, without waiting for the
// buffer to fill.
TEST_F(TonetrapTest, StopAndPauseKeepTheBlocksOfTheBufferBeingFilled) {
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  ASSERT_TRUE(engine_.Record());
  ASSERT_TRUE(WaveInDevices::deliver(1));
  ASSERT_TRUE(WaveInDevices::deliverBlocks(3));
  ASSERT_TRUE(engine_.Pause());
  ASSERT_TRUE(reaches(SndPaused)) << lastError();

  recordTake(1, 5);
  const std::string path = resultPath();
  const std::string wav = qvtest::readFile(path);
  const std::uint32_t blocks = 25 + 3 + 25 + 5;
  EXPECT_EQ(qvtest::dwordAt(wav, 56), blocks * 65);
  EXPECT_EQ(qvtest::dwordAt(wav, 48), blocks * 320);
  const auto sox = qvtest::soxView(path);
  ASSERT_TRUE(sox);
  EXPECT_EQ(sox->samples, blocks * 320);
  EXPECT_NEAR(sox->frequency, 440, 20);
}

// The 'fact' chunk counts the samples the data holds: whole blocks of 320
// samples, also where a second of sound is not a whole number of blocks.
TEST_F(TonetrapTest, EveryRateCountsTheSamplesOfItsWholeBlocks) {
  WaveInDevices::setTone(1000);
  const struct {
    int type;
    long rate;
    std::uint32_t blocksPerBuffer;  // one second's buffer, cut to whole blocks
  } rates[] = {{0, 8000, 25}, {1, 11025, 34}, {2, 22050, 68}, {3, 44100, 137}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r.rate);
    ASSERT_EQ(engine_.Init(r.type, 100, 0), 0);
    recordTake(2, 7);
    const std::string path = resultPath();
    const std::string wav = qvtest::readFile(path);
    const std::uint32_t blocks = 2 * r.blocksPerBuffer + 7;
    const std::uint32_t samples = blocks * 320;
    EXPECT_EQ(qvtest::dwordAt(wav, 56), blocks * 65);
    EXPECT_EQ(qvtest::dwordAt(wav, 48), samples);

    const auto sox = qvtest::soxView(path);
    ASSERT_TRUE(sox);
    EXPECT_EQ(sox->rate, r.rate);
    EXPECT_EQ(sox->samples, samples);
    EXPECT_NEAR(sox->frequency, 1000, 50);
    const auto seconds = qvtest::commandOutput("soxi -D '" + path + "'");
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(std::stod(*seconds), static_cast<double>(samples) / r.rate, 1e-3);
    const auto probed = qvtest::commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                              path + "'");
    ASSERT_TRUE(probed);
    EXPECT_NEAR(std::stod(*probed), static_cast<double>(samples) / r.rate, 2e-3);
  }
  engine_.CloseAll();
}

// A microphone in real time delivers by the clock, so a take stopped after
// ten seconds holds ten seconds at every rate: the whole blocks of 320
// samples due by then (at 44100 Hz, 40 samples short, within one GSM
// frame), not whole buffers of a second's bytes handed back once a second.
TEST_F(TonetrapTest, ATenSecondTakeInRealTimeHoldsTenSecondsAtEveryRate) {
  media::CaptureClock::useManualTime();
  WaveInDevices::setPacing(media::WavePacing::RealTime);
  for (const auto& [type, rate] : {std::pair{0, 8000}, {1, 11025}, {2, 22050}, {3, 44100}}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(engine_.Init(type, 100, 0), 0);
    ASSERT_TRUE(engine_.Record());
    ASSERT_TRUE(eventually([] { return WaveInDevices::startedCount() == 1; }));
    media::CaptureClock::advance(std::chrono::seconds(10));
    ASSERT_TRUE(WaveInDevices::caughtUp());
    ASSERT_TRUE(engine_.StopRecord());
    ASSERT_TRUE(reaches(SndDone)) << lastError();

    const std::uint32_t samples = 10 * rate / 320 * 320;
    const std::string wav = qvtest::readFile(resultPath());
    EXPECT_EQ(qvtest::dwordAt(wav, 56), samples / 320 * 65);
    EXPECT_EQ(qvtest::dwordAt(wav, 48), samples);
    EXPECT_LT(10 * rate - samples, 320u);
    if (rate == 44100) {
      EXPECT_LT(10 * rate - samples, 160u);
    }
    const auto sox = qvtest::soxView(resultPath());
    ASSERT_TRUE(sox);
    EXPECT_EQ(sox->samples, samples);
  }
  engine_.CloseAll();
  media::CaptureClock::useRealTime();
}

// Each engine wakes on its own device's buffers only.
TEST_F(TonetrapTest, TwoEnginesRecordAtTheSameTime) {
  TTonetrap other;
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  ASSERT_EQ(other.Init(1, 100, 0), 0);
  ASSERT_TRUE(engine_.Record());
  ASSERT_TRUE(other.Record());
  // Once both are recording, the devices take turns: three buffers each.
  ASSERT_TRUE(eventually([] { return WaveInDevices::startedCount() == 2; }));
  ASSERT_TRUE(WaveInDevices::deliver(6));
  ASSERT_TRUE(engine_.StopRecord());
  ASSERT_TRUE(other.StopRecord());
  ASSERT_TRUE(reaches(SndDone)) << lastError();
  ASSERT_TRUE(eventually([&] { return other.GetState() == SndDone; })) << other.LastErrorMsg();

  char16_t otherPath[1024] = {};
  ASSERT_TRUE(other.GetWaveFilePath(otherPath, 1024));
  EXPECT_NE(base::wideToUtf8(otherPath), resultPath());
  EXPECT_EQ(qvtest::dwordAt(qvtest::readFile(resultPath()), 56), 3u * 1625);
  EXPECT_EQ(qvtest::dwordAt(qvtest::readFile(base::wideToUtf8(otherPath)), 56), 3u * 34 * 65);
  other.CloseAll();
}

// A stop wakes the engine it was asked of, whichever of two waiting
// engines started first; the other records on undisturbed.
TEST_F(TonetrapTest, AStopWakesItsOwnEngineOnly) {
  for (const bool firstStops : {true, false}) {
    SCOPED_TRACE(firstStops ? "the first started stops" : "the second started stops");
    TTonetrap other;
    ASSERT_EQ(engine_.Init(0, 100, 0), 0);
    ASSERT_EQ(other.Init(0, 100, 0), 0);
    ASSERT_TRUE(engine_.Record());
    ASSERT_TRUE(eventually([] { return WaveInDevices::startedCount() == 1; }));
    ASSERT_TRUE(other.Record());
    ASSERT_TRUE(eventually([] { return WaveInDevices::startedCount() == 2; }));
    ASSERT_TRUE(WaveInDevices::deliver(2)) << "a buffer each";

    TTonetrap& stopped = firstStops ? engine_ : other;
    TTonetrap& going = firstStops ? other : engine_;
    ASSERT_TRUE(stopped.StopRecord());
    ASSERT_TRUE(eventually([&] { return stopped.GetState() == SndDone; })) << stopped.LastErrorMsg();
    EXPECT_EQ(going.GetState(), SndRecording);
    ASSERT_TRUE(WaveInDevices::deliver(1)) << "the engine still recording answers";
    ASSERT_TRUE(going.StopRecord());
    ASSERT_TRUE(eventually([&] { return going.GetState() == SndDone; })) << going.LastErrorMsg();

    for (TTonetrap* engine : {&stopped, &going}) {
      char16_t path[1024] = {};
      ASSERT_TRUE(engine->GetWaveFilePath(path, 1024));
      const std::uint32_t buffers = engine == &stopped ? 1 : 2;
      EXPECT_EQ(qvtest::dwordAt(qvtest::readFile(base::wideToUtf8(path)), 56), buffers * 1625);
    }
    other.CloseAll();
    engine_.CloseAll();
  }
}

// Files planted where the names would have been, had they followed from the
// temporary file's name, change nothing; nor does one planted under the
// name of a raw file that a finished take deleted.
TEST_F(TonetrapTest, PlantedFilesNeitherStopATakeNorJoinIt) {
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  const std::string raw = folder_.path() + "/" + folder_.names().at(0);
  const std::string stem = raw.substr(0, raw.size() - 4);
  for (const char* digit : {"0", "1", "2"}) std::ofstream(stem + digit + ".wav") << "planted";

  recordTake(1);
  const std::string first = resultPath();
  EXPECT_EQ(first.substr(first.size() - 5), "1.wav");
  EXPECT_NE(first, stem + "1.wav");
  EXPECT_EQ(qvtest::readFile(stem + "1.wav"), "planted");
  EXPECT_FALSE(std::filesystem::exists(raw)) << "a finished take deletes its raw file";

  std::ofstream(raw) << "planted sound";
  recordTake(1);
  EXPECT_EQ(qvtest::dwordAt(qvtest::readFile(resultPath()), 56), 1625u) << "nothing of the planted file";
  EXPECT_EQ(qvtest::readFile(raw), "planted sound");
}

TEST_F(TonetrapTest, ASecondTakeReplacesTheFirstUnderTheNextDigit) {
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  recordTake(1);
  const std::string first = resultPath();
  EXPECT_EQ(first.substr(first.size() - 5), "1.wav");
  recordTake(2);
  const std::string second = resultPath();
  EXPECT_EQ(second.substr(second.size() - 5), "2.wav");
  EXPECT_EQ(std::filesystem::path(second).parent_path(), folder_.path());
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(qvtest::dwordAt(qvtest::readFile(second), 56), 2u * 1625);
}

TEST_F(TonetrapTest, CloseAllWhileRecordingFinishesTheTakeAndDestructionDeletesIt) {
  std::string path;
  {
    TTonetrap engine;
    WaveInDevices::setPacing(media::WavePacing::Immediate);
    ASSERT_EQ(engine.Init(0, 200, -1), 0);
    ASSERT_TRUE(engine.Record());
    ASSERT_TRUE(engine.CloseAll());
    EXPECT_EQ(engine.GetState(), SndClosed);
    const auto names = folder_.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(names[0].size() - 5), "1.wav");
    path = folder_.path() + "/" + names[0];
    EXPECT_TRUE(qvtest::soxView(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(folder_.names().empty());
}

TEST_F(TonetrapTest, AFailedTakeLeavesTheEngineReadyAndKeepsItsSound) {
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  // The raw file's name taken by a folder: the thread cannot open it.
  const std::string raw = folder_.path() + "/" + folder_.names().at(0);
  std::filesystem::remove(raw);
  std::filesystem::create_directory(raw);
  ASSERT_TRUE(engine_.Record());
  ASSERT_TRUE(reaches(SndReady));
  EXPECT_EQ(lastError(), "TTonetrap::HandleRecorder CreateFile Error," + std::to_string(EISDIR));

  std::filesystem::remove(raw);
  recordTake(1);
  EXPECT_TRUE(qvtest::soxView(resultPath()));
}

// A disk that fills in the middle of a buffer takes part of it: the take
// fails, the raw file keeps every whole block that reached it (the cut
// block goes), and the next take goes on after them with every block where
// it belongs.
TEST_F(TonetrapTest, AWriteCutShortKeepsItsWholeBlocksAndTheNextTakeGoesOn) {
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  const std::string raw = folder_.path() + "/" + folder_.names().at(0);
  {
    const qvtest::FileSizeLimit full(1625 + 1000);
    ASSERT_TRUE(engine_.Record());
    ASSERT_TRUE(WaveInDevices::deliver(2));
    ASSERT_TRUE(reaches(SndReady));
  }
  EXPECT_EQ(lastError(), "TTonetrap::HandleRecorder WriteFile Error," + std::to_string(EFBIG) + ",1000,1625");
  const std::uint64_t kept = 1625 + 1000 / 65 * 65;  // 25 + 15 blocks
  EXPECT_EQ(std::filesystem::file_size(raw), kept);

  recordTake(1);
  const std::string path = resultPath();
  EXPECT_EQ(qvtest::dwordAt(qvtest::readFile(path), 56), kept + 1625);
  const auto sox = qvtest::soxView(path);
  ASSERT_TRUE(sox);
  EXPECT_EQ(sox->samples, static_cast<long>((kept + 1625) / 65 * 320));
  EXPECT_NEAR(sox->frequency, 440, 20);
}

TEST_F(TonetrapTest, FmtChunkIsTwentyBytesWhateverTheLargestFormat) {
  media::AudioCompression::setLargestFormatSize(50);
  ASSERT_EQ(engine_.Init(0, 100, 0), 0);
  recordTake(1);
  const std::string wav = qvtest::readFile(resultPath());
  EXPECT_EQ(qvtest::dwordAt(wav, 16), 20u);
  EXPECT_EQ(wav.substr(40, 4), "fact");
}

TEST_F(TonetrapTest, RecordTimeOutsideOneTo200BecomesTheLongest) {
  WaveInDevices::setPacing(media::WavePacing::Immediate);
  for (const int time : {0, 201}) {
    SCOPED_TRACE(time);
    ASSERT_EQ(engine_.Init(0, time, 0), 0);
    ASSERT_TRUE(engine_.Record());
    ASSERT_TRUE(reaches(SndDone)) << lastError();
    EXPECT_EQ(qvtest::dwordAt(qvtest::readFile(resultPath()), 48), 201u * 8000);
  }
  engine_.CloseAll();
}
