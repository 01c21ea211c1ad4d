/*
 * Parses a RIFF AVI file into per-stream headers, formats and chunk tables. parse walks the
 * top-level chunks, reads one stream per strl list and remembers the first movi list. The chunk
 * table comes from the idx1 index, or from walking movi when the index is missing or does not
 * match the data. countSamples then builds a running count of samples per chunk, which locate
 * searches to map a sample to a chunk and a byte offset. Every read goes through `read`, which
 * fails on a short read.
 */
#include "platform/media/AviReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/media/AviFile.h"
#include "platform/win/LastError.h"

namespace media {
namespace {

constexpr std::size_t kMaxStreams = 100;  // chunk ids hold two digits
constexpr std::size_t kMaxFormat = 1 << 16;
// Limits recursion into nested lists while walking movi; deeper lists are skipped.
constexpr int kMaxListDepth = 4;

struct ChunkHead {
  FOURCC id = 0;
  DWORD size = 0;
};

}  // namespace

std::unique_ptr<AviReader> AviReader::open(win::File file, HRESULT* error) {
  std::unique_ptr<AviReader> reader(new AviReader(std::move(file)));
  const HRESULT result = reader->parse();
  // `error` receives the parse result even when it is AVIERR_OK.
  if (error) *error = result;
  if (result != AVIERR_OK) return nullptr;
  return reader;
}

// A read the file ends before is a failure (EIO): the chunk table promised
// those bytes.  A system failure keeps its own reason.
bool AviReader::read(std::uint64_t offset, void* buffer, std::size_t size) const {
  // Clearing the last error first separates a read that ran past the end (no system error) from a
  // system failure.
  win::setLastError(0);
  const std::optional<std::size_t> got = file_.readAt(offset, buffer, size);
  if (got == size) return true;
  if (win::lastError() == 0) win::setLastError(EIO);
  return false;
}

HRESULT AviReader::parse() {
  const std::optional<std::uint64_t> size = file_.size();
  if (!size) return AVIERR_FILEREAD;
  fileSize_ = *size;
  DWORD head[3] = {};
  // A file under 12 bytes cannot hold the RIFF header and form type.
  if (fileSize_ < sizeof head) return AVIERR_BADFORMAT;
  if (!read(0, head, sizeof head)) return AVIERR_FILEREAD;
  if (head[0] != kRiff || head[2] != kAviForm) return AVIERR_BADFORMAT;
  // A capture cut short may claim more than the file holds.
  const std::uint64_t end = std::min<std::uint64_t>(fileSize_, 8 + std::uint64_t{head[1]});
  std::uint64_t index = 0, indexSize = 0;
  bool haveHeader = false;
  // Each step skips the 8-byte chunk head, the data and a pad byte after odd sizes; a 5-byte chunk
  // advances 14 bytes.
  for (std::uint64_t at = 12; at + 8 <= end;) {
    ChunkHead chunk;
    if (!read(at, &chunk, sizeof chunk)) return AVIERR_FILEREAD;
    const std::uint64_t dataEnd = std::min<std::uint64_t>(end, at + 8 + chunk.size);
    // A list needs room for its 4-byte type code after the head.
    if (chunk.id == kList && dataEnd >= at + 12) {
      FOURCC type = 0;
      if (!read(at + 8, &type, sizeof type)) return AVIERR_FILEREAD;
      if (type == kHdrl) {
        if (const HRESULT r = parseHeaderList(at + 12, dataEnd); r != AVIERR_OK) return r;
        haveHeader = true;
      } else if (type == kMovi && !moviType_) {
        // Only the first movi list is used. moviType_ stays 0 when none is found, because a list
        // type code can never sit that early in the file.
        moviType_ = at + 8;
        moviEnd_ = dataEnd;
      }
    } else if (chunk.id == kIdx1) {
      index = at + 8;
      indexSize = dataEnd - index;
    }
    at += 8 + std::uint64_t{chunk.size} + (chunk.size & 1u);
  }
  if (!haveHeader || !moviType_) return AVIERR_BADFORMAT;
  HRESULT result = index ? readIndex(index, indexSize) : AVIERR_BADFORMAT;
  if (result != AVIERR_OK) {
    // No index, or one that does not match the data: walk the chunks.
    for (Stream& s : streams_) s.chunks.clear();
    result = walkMovi(moviType_ + 4, moviEnd_, 0);
  }
  if (result != AVIERR_OK) return result;
  countSamples();
  return AVIERR_OK;
}

// Only strl lists are parsed, each becoming the next stream in order, so a stream's number is its
// strl list's position.
HRESULT AviReader::parseHeaderList(std::uint64_t begin, std::uint64_t end) {
  for (std::uint64_t at = begin; at + 8 <= end;) {
    ChunkHead chunk;
    if (!read(at, &chunk, sizeof chunk)) return AVIERR_FILEREAD;
    if (chunk.id == kList && at + 12 <= end) {
      FOURCC type = 0;
      if (!read(at + 8, &type, sizeof type)) return AVIERR_FILEREAD;
      if (type == kStrl) {
        const std::uint64_t listEnd = std::min<std::uint64_t>(end, at + 8 + chunk.size);
        if (const HRESULT r = parseStreamList(at + 12, listEnd); r != AVIERR_OK) return r;
      }
    }
    at += 8 + std::uint64_t{chunk.size} + (chunk.size & 1u);
  }
  return AVIERR_OK;
}

HRESULT AviReader::parseStreamList(std::uint64_t begin, std::uint64_t end) {
  // At most kMaxStreams streams; a 101st strl list makes the whole file AVIERR_BADFORMAT.
  if (streams_.size() >= kMaxStreams) return AVIERR_BADFORMAT;
  Stream stream;
  bool haveHeader = false;
  for (std::uint64_t at = begin; at + 8 <= end;) {
    ChunkHead chunk;
    if (!read(at, &chunk, sizeof chunk)) return AVIERR_FILEREAD;
    // Unlike top-level chunks, which are clipped to the file, a chunk inside a stream list must
    // fit the list entirely.
    if (at + 8 + chunk.size > end) return AVIERR_BADFORMAT;
    if (chunk.id == kStrh) {
      // Older writers leave off the frame rectangle.
      if (chunk.size < offsetof(AVIStreamHeader, rcFrame)) return AVIERR_BADFORMAT;
      // A header longer than the struct is cut to it; one that stops before the rectangle leaves
      // rcFrame at its default. Without an strf chunk the format stays empty.
      if (!read(at + 8, &stream.header, std::min<std::size_t>(chunk.size, sizeof stream.header)))
        return AVIERR_FILEREAD;
      haveHeader = true;
    } else if (chunk.id == kStrf) {
      if (chunk.size > kMaxFormat) return AVIERR_BADFORMAT;
      stream.format.resize(chunk.size);
      if (!read(at + 8, stream.format.data(), chunk.size)) return AVIERR_FILEREAD;
    }
    at += 8 + std::uint64_t{chunk.size} + (chunk.size & 1u);
  }
  if (!haveHeader) return AVIERR_BADFORMAT;
  streams_.push_back(std::move(stream));
  return AVIERR_OK;
}

HRESULT AviReader::addChunk(FOURCC id, std::uint64_t offset, std::uint32_t size, DWORD flags) {
  const int number = streamOfChunkId(id);
  // Chunks whose id streamOfChunkId does not tie to a parsed stream are skipped, not treated as
  // errors.
  if (number < 0 || static_cast<std::size_t>(number) >= streams_.size()) return AVIERR_OK;  // not a data chunk
  // Data past the file's end is AVIERR_BADFORMAT; from readIndex this makes parse fall back to
  // walking movi.
  if (offset + size > fileSize_) return AVIERR_BADFORMAT;
  streams_[static_cast<std::size_t>(number)].chunks.push_back({offset, size, flags});
  return AVIERR_OK;
}

// Index offsets count from the 'movi' type code in most files and from the
// file's start in some; the first entry tells which.
HRESULT AviReader::readIndex(std::uint64_t begin, std::uint64_t size) {
  // A trailing partial entry is ignored; entries are read 4096 at a time.
  const std::uint64_t count = size / sizeof(AVIINDEXENTRY);
  std::vector<AVIINDEXENTRY> block(4096);
  std::uint64_t base = 0;
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), count - done));
    if (!read(begin + done * sizeof(AVIINDEXENTRY), block.data(), n * sizeof(AVIINDEXENTRY)))
      return AVIERR_FILEREAD;
    for (std::size_t i = 0; i < n; ++i) {
      const AVIINDEXENTRY& entry = block[i];
      if (done == 0 && i == 0) {
        ChunkHead probe;
        // Decided once, from the first entry: if a chunk with that entry's id sits at moviType_
        // plus its offset, every offset counts from moviType_; otherwise from the file's start.
        base = read(moviType_ + entry.dwChunkOffset, &probe, sizeof probe) && probe.id == entry.ckid ? moviType_ : 0;
      }
      if (entry.ckid == kList) continue;  // 'rec ' groups
      ChunkHead head;
      const std::uint64_t at = base + entry.dwChunkOffset;
      // Every entry must point at a chunk head with its own id; one mismatch rejects the whole
      // index.
      if (!read(at, &head, sizeof head) || head.id != entry.ckid) return AVIERR_BADFORMAT;
      if (const HRESULT r = addChunk(entry.ckid, at + 8, entry.dwChunkLength, entry.dwFlags); r != AVIERR_OK)
        return r;
    }
    done += n;
  }
  return AVIERR_OK;
}

HRESULT AviReader::walkMovi(std::uint64_t begin, std::uint64_t end, int depth) {
  for (std::uint64_t at = begin; at + 8 <= end;) {
    ChunkHead chunk;
    if (!read(at, &chunk, sizeof chunk)) return AVIERR_FILEREAD;
    if (at + 8 + chunk.size > end) break;  // a last chunk cut short
    if (chunk.id == kList) {
      // Too-deep or too-short lists are passed over. Walked chunks are all marked key frames,
      // because there is no index to say otherwise.
      if (depth < kMaxListDepth && chunk.size >= 4)
        if (const HRESULT r = walkMovi(at + 12, at + 8 + chunk.size, depth + 1); r != AVIERR_OK) return r;
    } else if (const HRESULT r = addChunk(chunk.id, at + 8, chunk.size, AVIIF_KEYFRAME); r != AVIERR_OK) {
      return r;
    }
    at += 8 + std::uint64_t{chunk.size} + (chunk.size & 1u);
  }
  return AVIERR_OK;
}

// firstSample[i] is the number of samples before chunk i, and its last entry is the stream's
// total. With 4-byte samples and chunks of 400 and 402 bytes, it holds 0, 100, 200; a remainder
// smaller than one sample is dropped. Without a sample size, each chunk counts as one sample.
void AviReader::countSamples() {
  for (Stream& s : streams_) {
    s.firstSample.clear();
    s.firstSample.reserve(s.chunks.size() + 1);
    std::int64_t total = 0;
    for (const Chunk& chunk : s.chunks) {
      s.firstSample.push_back(total);
      total += s.header.dwSampleSize ? chunk.size / s.header.dwSampleSize : 1;
    }
    s.firstSample.push_back(total);
  }
}

std::optional<std::pair<std::size_t, std::uint64_t>> AviReader::locate(int stream, std::int64_t sample) const {
  if (stream < 0 || static_cast<std::size_t>(stream) >= streams_.size()) return std::nullopt;
  const Stream& s = streams_[static_cast<std::size_t>(stream)];
  if (sample < 0 || sample >= s.length()) return std::nullopt;
  // The last chunk whose first sample is at or before the sample.
  const auto it = std::upper_bound(s.firstSample.begin(), s.firstSample.end() - 1, sample);
  const std::size_t chunk = static_cast<std::size_t>(it - s.firstSample.begin()) - 1;
  // Continuing that example with 4-byte samples, into is (150 - 100) * 4 = 200; with no sample
  // size it is always 0.
  const std::uint64_t into = static_cast<std::uint64_t>(sample - s.firstSample[chunk]) * s.header.dwSampleSize;
  return std::make_pair(chunk, into);
}

}  // namespace media
