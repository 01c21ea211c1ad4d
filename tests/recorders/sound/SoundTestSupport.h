#pragma once
// The sound suites' common ground: a fixture with a private temporary folder
// and devices reset to a known state, and the WAV reader of the outside
// tools (Python's wave module for the header, sox for the sound).

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/media/AudioCompression.h"
#include "platform/media/WaveInDevices.h"
#include "tests/recorders/RecorderTestSupport.h"

namespace qvtest {

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media::WaveInDevices::reset();
    media::AudioCompression::reset();
    media::WaveInDevices::setPacing(media::WavePacing::Manual);
  }
  void TearDown() override {
    EXPECT_EQ(media::WaveInDevices::openCount(), 0u);
    media::WaveInDevices::reset();
    media::AudioCompression::reset();
  }

  PrivateTempFolder folder_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t dwordAt(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
  return value;
}

// Python's wave module reads the header: "channels rate frames" as it sees
// them (it understands no GSM, so it is asked through the chunk list).
inline std::optional<std::string> riffChunks(const std::string& path) {
  return commandOutput(
      "/usr/bin/python3 -c \"import chunk,sys\n"
      "f=open(sys.argv[1],'rb'); r=chunk.Chunk(f,bigendian=False); print(r.getname().decode(), r.getsize(), r.read(4).decode())\n"
      "while True:\n"
      "  try: c=chunk.Chunk(r,bigendian=False)\n"
      "  except EOFError: break\n"
      "  print(c.getname().decode(), c.getsize()); c.skip()\n\" '" + path + "' 2>/dev/null");
}

// sox decodes the GSM 6.10 sound: its sample rate, its length in samples
// and the rough frequency of what it hears.
struct SoxView {
  long rate = 0;
  long samples = 0;
  double frequency = 0;
};

inline std::optional<SoxView> soxView(const std::string& path) {
  const auto rate = commandOutput("soxi -r '" + path + "'");
  const auto samples = commandOutput("soxi -s '" + path + "'");
  const auto stat = commandOutput("sox '" + path + "' -n stat 2>&1");
  if (!rate || !samples || !stat) return std::nullopt;
  SoxView view;
  view.rate = std::stol(*rate);
  view.samples = std::stol(*samples);
  const auto at = stat->find("Rough   frequency:");
  if (at != std::string::npos) view.frequency = std::stod(stat->substr(at + 18));
  return view;
}

}  // namespace qvtest
