#pragma once
// Reads an AVI 1.0 file: the stream headers and formats from the header
// list, and where each stream's chunks lie, from the 'idx1' index or, when
// a file has none (a capture cut short), by walking the 'movi' list.  The
// data stay on disk; only the chunk table is held, 16 bytes a chunk.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/media/AviRiff.h"
#include "platform/win/File.h"

namespace media {

class AviReader {
 public:
  struct Chunk {
    std::uint64_t offset = 0;  // of the data, past the chunk's id and size
    std::uint32_t size = 0;
    DWORD flags = 0;
  };
  struct Stream {
    AVIStreamHeader header;
    std::vector<BYTE> format;
    std::vector<Chunk> chunks;
    // Sound (fixed sample size): the first sample of each chunk, plus the
    // total at the end.  Video: one sample per chunk.
    std::vector<std::int64_t> firstSample;
    std::int64_t length() const { return firstSample.empty() ? 0 : firstSample.back(); }
  };

  // Takes the file, open for reading.  Null when the file is not an AVI
  // file this reader understands; *error then holds the AVIERR code.
  static std::unique_ptr<AviReader> open(win::File file, HRESULT* error);
  ~AviReader() = default;
  AviReader(const AviReader&) = delete;
  AviReader& operator=(const AviReader&) = delete;

  const std::vector<Stream>& streams() const { return streams_; }
  // The chunk holding a sample, and the sample's byte offset inside it.
  std::optional<std::pair<std::size_t, std::uint64_t>> locate(int stream, std::int64_t sample) const;
  bool read(std::uint64_t offset, void* buffer, std::size_t size) const;

 private:
  explicit AviReader(win::File file) : file_(std::move(file)) {}
  HRESULT parse();
  HRESULT parseHeaderList(std::uint64_t begin, std::uint64_t end);
  HRESULT parseStreamList(std::uint64_t begin, std::uint64_t end);
  HRESULT readIndex(std::uint64_t begin, std::uint64_t size);
  HRESULT walkMovi(std::uint64_t begin, std::uint64_t end, int depth);
  HRESULT addChunk(FOURCC id, std::uint64_t offset, std::uint32_t size, DWORD flags);
  void countSamples();

  win::File file_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t moviType_ = 0;  // offset of the 'movi' type code; 0 when none
  std::uint64_t moviEnd_ = 0;
  std::vector<Stream> streams_;
};

}  // namespace media
