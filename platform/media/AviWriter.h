#pragma once
// Writes one AVI 1.0 file: streams may be added at any time, data chunks
// are appended to the 'movi' list as they come (so streams may be written
// one after the other or interleaved), and finish() writes the header list
// and the 'idx1' index.  The header list is written last into room left at
// the front; when later streams outgrow that room the chunks are moved up.
//
// The file stays below 2 GiB, the limit of AVI 1.0 readers: a chunk that
// would pass it is refused (EFBIG) and nothing of it is written.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/AviRiff.h"
#include "platform/win/File.h"

namespace media {

class AviWriter {
 public:
  // Takes the file, open for reading and writing (chunks are read back when
  // later streams need room before them); the file is emptied first.
  explicit AviWriter(win::File file);
  ~AviWriter() = default;
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // The stream's header as the caller knows it; length and buffer size are
  // kept by the writer.  Gives the new stream's number.
  int addStream(const AVIStreamHeader& header, std::u16string name);
  void setFormat(int stream, std::vector<BYTE> format);
  const AVIStreamHeader& header(int stream) const { return streams_.at(static_cast<std::size_t>(stream)).header; }
  const std::vector<BYTE>& format(int stream) const { return streams_.at(static_cast<std::size_t>(stream)).format; }
  int streamCount() const { return static_cast<int>(streams_.size()); }

  // Appends one chunk of `samples` samples.  False (and the last error set)
  // when the file cannot take it.
  bool writeChunk(int stream, const void* data, std::uint32_t size, DWORD flags, std::uint32_t samples);

  // Writes the header list and the index; false on a write failure.  The
  // file is closed either way.
  bool finish();

 private:
  struct Stream {
    AVIStreamHeader header;
    std::vector<BYTE> format;
    std::u16string name;
    FOURCC chunkId = 0;
  };

  std::vector<BYTE> headerList() const;
  FOURCC chunkIdFor(const Stream& stream) const;
  bool reserveHeader();
  bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
  bool moveData(std::uint64_t from, std::uint64_t to, std::uint64_t length);
  bool fail(std::uint32_t error);
  bool failWithLastError();

  win::File file_;
  bool failed_ = false;
  std::vector<Stream> streams_;
  std::vector<AVIINDEXENTRY> index_;
  std::uint64_t moviList_ = 0;  // where 'LIST' of the movi list starts; 0 until reserved
  std::uint64_t end_ = 0;       // end of the written chunks
};

}  // namespace media
