#pragma once
// Media files read back by outside tools: ffprobe's account of the streams
// and ffmpeg's decoding of the frames and the sound.

#include <map>
#include <optional>
#include <string>

#include "tests/support/Command.h"

namespace qvtest {

// ffprobe's stream fields, keyed "0.codec_name", "1.sample_rate"…; empty
// when ffprobe cannot read the file.  Paths are the tests' own (no quotes).
inline std::map<std::string, std::string> probeStreams(const std::string& path) {
  std::map<std::string, std::string> fields;
  const auto text = commandOutput("ffprobe -v error -show_streams -of flat '" + path + "'");
  if (!text) return fields;
  std::size_t at = 0;
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(at, end - at);
    at = end + 1;
    const std::string prefix = "streams.stream.";
    const auto equals = line.find('=');
    if (line.rfind(prefix, 0) != 0 || equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    fields[line.substr(prefix.size(), equals - prefix.size())] = value;
  }
  return fields;
}

// Every frame of the first video stream as top-down RGB, 3 bytes a pixel.
inline std::optional<std::string> decodeFramesRgb(const std::string& path) {
  return commandOutput("ffmpeg -v error -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt rgb24 -");
}

// The first sound stream as unsigned 8-bit samples of its own channels.
inline std::optional<std::string> decodeSoundU8(const std::string& path) {
  return commandOutput("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f u8 -");
}

}  // namespace qvtest
