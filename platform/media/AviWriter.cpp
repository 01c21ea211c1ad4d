/*
 * Builds an AVI file in two phases. writeChunk appends each data chunk after a reserved header
 * area and records an idx1 entry for it. finish puts the RIFF head, the header list, a JUNK filler
 * and the movi list head into one buffer, writes it at offset 0, then appends the index. The first
 * chunk fixes where the movi list starts (reserveHeader), and if the header list has outgrown that
 * room by finish, moveData shifts every chunk up. A failed write sets failed_, after which
 * writeChunk refuses and finish skips to closing, with the reason left in the last error.
 */
#include "platform/media/AviWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/win/LastError.h"

namespace media {
namespace {

// Room left for the header list before the first chunk: enough for a few
// streams with ordinary formats, so that chunks seldom have to move.
constexpr std::uint64_t kHeaderRoom = 4096;
// Largest total size writeChunk lets the file reach, counting the index that finish will append.
constexpr std::uint64_t kFileLimit = 0x7FFFFFFF;

// Returns before touching data when size is 0, so a null pointer with a zero size is accepted.
void put(std::vector<BYTE>& out, const void* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t at = out.size();
  out.resize(at + size);
  std::memcpy(out.data() + at, data, size);
}

void putDword(std::vector<BYTE>& out, DWORD value) { put(out, &value, sizeof value); }

// A chunk: id, size, the data and a pad byte to keep chunks word-aligned.
void putChunk(std::vector<BYTE>& out, FOURCC id, const void* data, std::size_t size) {
  putDword(out, id);
  // The size field holds the unpadded length, and the pad byte follows only odd sizes: 5 data
  // bytes take 8 + 5 + 1 = 14 bytes.
  putDword(out, static_cast<DWORD>(size));
  put(out, data, size);
  if (size % 2) out.push_back(0);
}

// A LIST whose size is filled in by endList.
std::size_t beginList(std::vector<BYTE>& out, FOURCC type) {
  putDword(out, kList);
  // The size is a placeholder at this position, which endList patches once the list's contents are
  // in.
  const std::size_t at = out.size();
  putDword(out, 0);
  putDword(out, type);
  return at;
}

void endList(std::vector<BYTE>& out, std::size_t sizeAt) {
  // The LIST size counts everything after the size field, the type code included: a list with one
  // 10-byte chunk ends at 30 with sizeAt 4, giving 30 - 4 - 4 = 22, that is 4 for the type plus 18
  // for the chunk.
  const auto size = static_cast<DWORD>(out.size() - sizeAt - 4);
  std::memcpy(out.data() + sizeAt, &size, sizeof size);
}

std::string nameBytes(const std::u16string& name) {
  std::string text;
  // Each UTF-16 unit below 0x80 is kept as one byte and any other becomes '?', so a surrogate pair
  // yields two.
  for (const char16_t unit : name) text += unit < 0x80 ? static_cast<char>(unit) : '?';
  return text;
}

}  // namespace

AviWriter::AviWriter(win::File file) : file_(std::move(file)) {
  // A writer whose file failed to open or empty starts out failed, so every later writeChunk
  // returns false at once.
  if (!file_.isOpen()) {
    fail(EBADF);
  } else if (!file_.resize(0)) {
    failWithLastError();
  }
}

int AviWriter::addStream(const AVIStreamHeader& header, std::u16string name) {
  Stream stream;
  stream.header = header;
  // Zeroed because writeChunk accumulates both, chunk by chunk.
  stream.header.dwLength = 0;
  stream.header.dwSuggestedBufferSize = 0;
  stream.name = std::move(name);
  streams_.push_back(std::move(stream));
  return static_cast<int>(streams_.size()) - 1;
}

void AviWriter::setFormat(int stream, std::vector<BYTE> format) {
  // at() throws std::out_of_range for a number addStream never gave.
  streams_.at(static_cast<std::size_t>(stream)).format = std::move(format);
}

// Uncompressed video keeps "db", compressed "dc"; sound is "wb".
FOURCC AviWriter::chunkIdFor(const Stream& stream) const {
  // The stream's number is its position in streams_, derived from the reference, so the argument
  // must be an element of streams_.
  const int number = static_cast<int>(&stream - streams_.data());
  if (stream.header.fccType == streamtypeAUDIO) return streamChunkId(number, 'w', 'b');
  if (stream.header.fccType != streamtypeVIDEO) return streamChunkId(number, 'd', 'c');
  BITMAPINFOHEADER bitmap;
  if (stream.format.size() >= sizeof bitmap) std::memcpy(&bitmap, stream.format.data(), sizeof bitmap);
  return streamChunkId(number, 'd', bitmap.biCompression == BI_RGB ? 'b' : 'c');
}

// Returns false so callers can write return fail(...).
bool AviWriter::fail(std::uint32_t error) {
  failed_ = true;
  win::setLastError(error);
  return false;
}

// The reason the file layer left; a count cut short without one (a file
// that ended early) is EIO.
bool AviWriter::failWithLastError() { return fail(win::lastError() != 0 ? win::lastError() : EIO); }

bool AviWriter::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  // Clearing the last error first lets failWithLastError tell a short count with no error from one
  // the file layer reported.
  win::setLastError(0);
  return file_.writeAt(offset, data, size) == size || failWithLastError();
}

bool AviWriter::reserveHeader() {
  if (moviList_) return true;
  // Reserved once, at the first chunk: the header list of the streams known then, plus 12 bytes of
  // RIFF head and 8 of a JUNK head, or 4096 if that is larger. The movi list head takes 12 more
  // bytes, so the first chunk starts at moviList_ + 12.
  moviList_ = std::max<std::uint64_t>(kHeaderRoom, headerList().size() + 12 + 8);
  end_ = moviList_ + 12;
  return true;
}

bool AviWriter::writeChunk(int stream, const void* data, std::uint32_t size, DWORD flags, std::uint32_t samples) {
  if (failed_) return false;
  // Once failed_ is set, nothing more is written.
  if (stream < 0 || stream >= streamCount()) return fail(EINVAL);
  reserveHeader();
  const std::uint64_t padded = size + (size & 1u);
  // The index finish will append: 8 bytes of idx1 head plus 16 per entry, this one included. With
  // end_ 10000, a 999-byte chunk (1000 padded) as the third entry needs 10000 + 8 + 1000 + 8 + 48
  // = 11056 bytes.
  const std::uint64_t indexAfter = 8 + (index_.size() + 1) * sizeof(AVIINDEXENTRY);
  // This refusal does not set failed_, so a later, smaller chunk may still fit.
  if (end_ + 8 + padded + indexAfter > kFileLimit) {
    win::setLastError(EFBIG);
    return false;  // refused, but the file written so far stays sound
  }
  Stream& s = streams_[static_cast<std::size_t>(stream)];
  std::vector<BYTE> head;
  putDword(head, chunkIdFor(s));
  putDword(head, size);
  // Id and size go in one write, then the data; any failure sets failed_ through writeAt.
  if (!writeAt(end_, head.data(), head.size()) || !writeAt(end_ + 8, data, size)) return false;
  if ((size & 1u) && !writeAt(end_ + 8 + size, "", 1)) return false;
  // Offsets count from the 'movi' type code, as readers expect.
  index_.push_back({chunkIdFor(s), flags, static_cast<DWORD>(end_ - (moviList_ + 8)), size});
  // With moviList_ 4096 the first chunk sits at 4108 and is indexed at offset 4, just past the
  // 'movi' code at 4104.
  end_ += 8 + padded;
  // samples adds to the stream's length, and the largest chunk so far becomes its suggested buffer
  // size.
  s.header.dwLength += samples;
  s.header.dwSuggestedBufferSize = std::max<DWORD>(s.header.dwSuggestedBufferSize, size);
  return true;
}

std::vector<BYTE> AviWriter::headerList() const {
  MainAVIHeader main;
  main.dwFlags = AVIF_HASINDEX;
  main.dwStreams = static_cast<DWORD>(streams_.size());
  for (const Stream& s : streams_) {
    main.dwSuggestedBufferSize = std::max(main.dwSuggestedBufferSize, s.header.dwSuggestedBufferSize);
    // Video streams fill the frame fields in turn until one gives a nonzero time per frame;
    // streams after that, and every non-video stream, only feed the buffer size maximum.
    if (s.header.fccType != streamtypeVIDEO || main.dwMicroSecPerFrame) continue;
    // Microseconds per frame from scale over rate, widened to 64 bits: scale 1 and rate 25 give
    // 40000.
    if (s.header.dwRate)
      main.dwMicroSecPerFrame = static_cast<DWORD>(std::uint64_t{s.header.dwScale} * 1000000 / s.header.dwRate);
    main.dwTotalFrames = s.header.dwLength;
    BITMAPINFOHEADER bitmap;
    if (s.format.size() >= sizeof bitmap) {
      std::memcpy(&bitmap, s.format.data(), sizeof bitmap);
      main.dwWidth = static_cast<DWORD>(bitmap.biWidth);
      // A negative biHeight marks a top-down bitmap; the main header takes its magnitude.
      main.dwHeight = static_cast<DWORD>(bitmap.biHeight < 0 ? -bitmap.biHeight : bitmap.biHeight);
    }
  }
  std::vector<BYTE> out;
  // The list holds avih and then, in stream order, one strl list per stream with strh, strf and an
  // optional strn.
  const std::size_t hdrl = beginList(out, kHdrl);
  putChunk(out, kAvih, &main, sizeof main);
  for (const Stream& s : streams_) {
    const std::size_t strl = beginList(out, kStrl);
    putChunk(out, kStrh, &s.header, sizeof s.header);
    putChunk(out, kStrf, s.format.data(), s.format.size());
    if (!s.name.empty()) {
      const std::string name = nameBytes(s.name);
      // The name is stored with its terminating zero byte.
      putChunk(out, kStrn, name.c_str(), name.size() + 1);
    }
    endList(out, strl);
  }
  endList(out, hdrl);
  return out;
}

// Copies from the end backwards, one block at a time, so that an upward
// move never overwrites bytes it has still to copy.
bool AviWriter::moveData(std::uint64_t from, std::uint64_t to, std::uint64_t length) {
  // Each pass moves the last block still left, 64 KiB at most, so when to lies above from, the
  // source bytes not yet read stay below anything written.
  std::vector<BYTE> block(1 << 16);
  while (length > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, block.size()));
    length -= n;
    win::setLastError(0);
    if (file_.readAt(from + length, block.data(), n) != n) return failWithLastError();
    if (!writeAt(to + length, block.data(), n)) return false;
  }
  return true;
}

bool AviWriter::finish() {
  reserveHeader();
  std::vector<BYTE> hdrl = headerList();
  // Room is the space between the 12-byte RIFF head and the movi list.
  const std::uint64_t room = moviList_ - 12;
  // The header fits when it fills room exactly or leaves at least 8 bytes for a JUNK head, so a
  // gap of 1 to 7 bytes also counts as too little. With room 4084 and a header of 4090, grow =
  // (4098 - 4084 + 1) & ~1 = 14, leaving room 4098 and an empty JUNK chunk.
  if (!failed_ && hdrl.size() + 8 > room && hdrl.size() != room) {
    // Later streams outgrew the room: move the chunks up, even-aligned.
    const std::uint64_t grow = (hdrl.size() + 8 - room + 1) & ~std::uint64_t{1};
    // Every chunk moves, from just after the movi head up to end_. The index offsets stay valid
    // because they count from the 'movi' code, which moves with the chunks. On failure failed_ is
    // set and no header is written.
    if (moveData(moviList_ + 12, moviList_ + 12 + grow, end_ - moviList_ - 12)) {
      moviList_ += grow;
      end_ += grow;
    }
  }
  if (!failed_) {
    std::vector<BYTE> head;
    putDword(head, kRiff);
    putDword(head, 0);  // filled below
    putDword(head, kAviForm);
    put(head, hdrl.data(), hdrl.size());
    if (head.size() < moviList_) {
      // JUNK fills the gap between the header list and the movi list; its size excludes its own
      // 8-byte head.
      const std::uint64_t junk = moviList_ - head.size() - 8;
      putDword(head, kJunk);
      putDword(head, static_cast<DWORD>(junk));
      head.resize(static_cast<std::size_t>(moviList_), 0);
    }
    putDword(head, kList);
    // The movi size counts from its type code to the end of the last chunk.
    putDword(head, static_cast<DWORD>(end_ - moviList_ - 8));
    putDword(head, kMovi);
    std::vector<BYTE> index;
    putDword(index, kIdx1);
    putDword(index, static_cast<DWORD>(index_.size() * sizeof(AVIINDEXENTRY)));
    put(index, index_.data(), index_.size() * sizeof(AVIINDEXENTRY));
    const std::uint64_t total = end_ + index.size();
    // The RIFF size covers everything after its own 8-byte head, the index included.
    const auto riffSize = static_cast<DWORD>(total - 8);
    std::memcpy(head.data() + 4, &riffSize, sizeof riffSize);
    // The header goes first, then the index after the last chunk, then the file is cut to total. A
    // failed write has already recorded its error through writeAt, so only a failed resize is
    // reported here.
    if (writeAt(0, head.data(), head.size()) && writeAt(end_, index.data(), index.size()) && !file_.resize(total))
      failWithLastError();
  }
  // The file is closed on every path; a close error counts only when nothing failed before, so the
  // first reason stays in the last error.
  if (!file_.close() && !failed_) failWithLastError();
  return !failed_;
}

}  // namespace media
