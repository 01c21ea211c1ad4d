/*
 * Implements the AVI file library over AviReader and AviWriter. AVIFileOpenW makes a counted
 * AviFileObject that holds either a reader (OF_READ) or a writer (OF_CREATE | OF_WRITE). Each
 * stream handle takes its own reference on that object, so the file stays alive until the caller's
 * handle and every stream are released. The last release finishes the writer. ReadStream turns
 * sample positions into chunk offsets through AviReader::locate, while WriteStream appends chunks
 * under the file's mutex. Opening also needs AVIFileInit to have been called more often than
 * AVIFileExit.
 */
#include "platform/media/AviFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/AviReader.h"
#include "platform/media/AviStreamObject.h"
#include "platform/media/AviWriter.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"

namespace media {

struct AviFileObject {
  // Starts at 1 for the handle AVIFileOpenW returns; each ReadStream or WriteStream adds one for
  // its lifetime.
  std::atomic<DWORD> refs{1};
  std::mutex mutex;  // guards the writer
  std::unique_ptr<AviReader> reader;
  std::unique_ptr<AviWriter> writer;

  void addRef() { refs.fetch_add(1); }
  DWORD release() {
    // fetch_sub returns the count before the decrement, so `left` is the count after it. At zero,
    // a created file's writer is finished before the object deletes itself.
    const DWORD left = refs.fetch_sub(1) - 1;
    if (left == 0) {
      if (writer) writer->finish();
      delete this;
    }
    return left;
  }
};

namespace {

// AVIFileInit calls not yet matched by AVIFileExit; AVIFileOpenW refuses to open while this is
// zero or less.
std::atomic<int> gLibraryUsers{0};

std::u16string streamName(const char16_t* name, std::size_t size) {
  // Stops at the first NUL, or takes all `size` units when there is none; a fully filled 64-unit
  // szName gives 64 characters.
  return std::u16string(name, std::find(name, name + size, u'\0'));
}

// `length` comes in separately: a read stream counts it from its chunk table, a write stream from
// the header's dwLength. dwCaps, the edit and format-change counts and szName stay zero.
AVISTREAMINFOW infoFromHeader(const AVIStreamHeader& header, LONG length) {
  AVISTREAMINFOW info;
  info.fccType = header.fccType;
  info.fccHandler = header.fccHandler;
  info.dwFlags = header.dwFlags;
  info.wPriority = header.wPriority;
  info.wLanguage = header.wLanguage;
  info.dwScale = header.dwScale;
  info.dwRate = header.dwRate;
  info.dwStart = header.dwStart;
  info.dwLength = static_cast<DWORD>(length);
  info.dwInitialFrames = header.dwInitialFrames;
  info.dwSuggestedBufferSize = header.dwSuggestedBufferSize;
  info.dwQuality = header.dwQuality;
  info.dwSampleSize = header.dwSampleSize;
  info.rcFrame = {header.rcFrame.left, header.rcFrame.top, header.rcFrame.right, header.rcFrame.bottom};
  return info;
}

// A stream of a file opened for reading.
class ReadStream final : public AviStreamObject {
 public:
  // The reference taken here keeps the reader alive even if the caller releases the file handle
  // before this stream.
  ReadStream(AviFileObject* file, int number) : file_(file), number_(number) { file_->addRef(); }
  ~ReadStream() override { file_->release(); }

  AVISTREAMINFOW info() override { return infoFromHeader(stream().header, length()); }
  HRESULT readFormat(LONG, void* format, LONG* size) override {
    const auto& bytes = stream().format;
    return copyFormat(bytes.data(), static_cast<LONG>(bytes.size()), format, size);
  }
  LONG start() override { return static_cast<LONG>(stream().header.dwStart); }
  LONG length() override { return static_cast<LONG>(stream().length()); }

  // `first` is an absolute position; AVIStreamRead has already checked that it lies inside the
  // stream. With a fixed sample size, a convenient read takes the rest of the chunk, and a counted
  // read is cut at the stream's end. For example, with 4-byte samples, a chunk holding samples 100
  // to 199 and sample 150, the read gives 50 samples and 200 bytes. With no sample size, one
  // sample is one whole chunk.
  HRESULT read(LONG first, LONG samples, void* buffer, LONG bufferSize, LONG* bytes, LONG* samplesRead) override {
    const AviReader::Stream& s = stream();
    const std::int64_t sample = first - start();
    const auto place = file_->reader->locate(number_, sample);
    if (!place) return AVIERR_NODATA;
    const auto& [chunk, into] = *place;
    const std::uint64_t sampleSize = s.header.dwSampleSize;
    std::int64_t count = 1;
    if (sampleSize) {
      // firstSample holds one more entry than there are chunks, so chunk + 1 is always in range.
      const std::int64_t inChunk = s.firstSample[chunk + 1] - sample;
      count = samples == AVISTREAMREAD_CONVENIENT ? inChunk : std::min<std::int64_t>(samples, s.length() - sample);
    }
    const std::uint64_t size = sampleSize ? static_cast<std::uint64_t>(count) * sampleSize : s.chunks[chunk].size;
    // The byte count has to fit the LONG outputs.
    if (size > 0x7FFFFFFF) return AVIERR_BADSIZE;
    if (bytes) *bytes = static_cast<LONG>(size);
    if (samplesRead) *samplesRead = static_cast<LONG>(count);
    // A null buffer is a sizing query; *bytes and *samplesRead are already set above.
    if (!buffer) return AVIERR_OK;
    if (static_cast<std::uint64_t>(bufferSize) < size) return AVIERR_BUFFERTOOSMALL;
    return copySamples(chunk, into, size, static_cast<BYTE*>(buffer)) ? AVIERR_OK : AVIERR_FILEREAD;
  }

  bool isKeyFrame(LONG position) override {
    const auto place = file_->reader->locate(number_, position - start());
    // locate fails outside the stream, which gives false here.
    return place && (stream().chunks[place->first].flags & AVIIF_KEYFRAME) != 0;
  }

 private:
  // number_ indexes every stream of the file, not just those of one type.
  const AviReader::Stream& stream() const { return file_->reader->streams()[static_cast<std::size_t>(number_)]; }

  // A run of sound samples may span chunks.
  bool copySamples(std::size_t chunk, std::uint64_t into, std::uint64_t size, BYTE* out) const {
    // `into` is the byte offset in the first chunk; later chunks are read from their start. This
    // gives false when the chunks run out before `size` bytes are copied.
    const auto& chunks = stream().chunks;
    while (size > 0 && chunk < chunks.size()) {
      const std::uint64_t n = std::min<std::uint64_t>(size, chunks[chunk].size - into);
      if (!file_->reader->read(chunks[chunk].offset + into, out, static_cast<std::size_t>(n))) return false;
      out += n;
      size -= n;
      into = 0;
      ++chunk;
    }
    return size == 0;
  }

  AviFileObject* file_;
  int number_;
};

// A stream of a file being created: samples are appended in order.
class WriteStream final : public AviStreamObject {
 public:
  WriteStream(AviFileObject* file, int number) : file_(file), number_(number) { file_->addRef(); }
  ~WriteStream() override { file_->release(); }

  AVISTREAMINFOW info() override {
    // Every writer access takes the file's mutex, because several stream handles share one writer.
    const std::lock_guard lock(file_->mutex);
    const AVIStreamHeader& header = file_->writer->header(number_);
    // dwLength is the header's count of samples written so far.
    return infoFromHeader(header, static_cast<LONG>(header.dwLength));
  }
  HRESULT readFormat(LONG, void* format, LONG* size) override {
    const std::lock_guard lock(file_->mutex);
    const auto& bytes = file_->writer->format(number_);
    return copyFormat(bytes.data(), static_cast<LONG>(bytes.size()), format, size);
  }
  HRESULT setFormat(LONG, const void* format, LONG size) override {
    // The 64 KiB cap, 65536 bytes, is the same as the reader's kMaxFormat.
    if (!format || size <= 0 || size > (1 << 16)) return AVIERR_BADPARAM;
    const std::lock_guard lock(file_->mutex);
    const auto* bytes = static_cast<const BYTE*>(format);
    std::vector<BYTE> wanted(bytes, bytes + size);
    const auto& current = file_->writer->format(number_);
    // A format is set once; setting the identical bytes again is accepted.
    if (!current.empty() && current != wanted) return AVIERR_UNSUPPORTED;  // no format changes mid-stream
    file_->writer->setFormat(number_, std::move(wanted));
    return AVIERR_OK;
  }
  LONG start() override {
    const std::lock_guard lock(file_->mutex);
    return static_cast<LONG>(file_->writer->header(number_).dwStart);
  }
  LONG length() override {
    const std::lock_guard lock(file_->mutex);
    return static_cast<LONG>(file_->writer->header(number_).dwLength);
  }
  // A stream of a created file cannot be read back through this interface.
  HRESULT read(LONG, LONG, void*, LONG, LONG*, LONG*) override { return AVIERR_UNSUPPORTED; }

  HRESULT write(LONG first, LONG samples, const void* buffer, LONG size, DWORD flags, LONG* samplesWritten,
                LONG* bytesWritten) override {
    const std::lock_guard lock(file_->mutex);
    AviWriter& writer = *file_->writer;
    const AVIStreamHeader& header = writer.header(number_);
    // A format must be set before any sample is written.
    if (writer.format(number_).empty()) return AVIERR_BADFORMAT;
    if (samples <= 0 || size < 0 || (size > 0 && !buffer)) return AVIERR_BADPARAM;
    // Only appending is allowed: `first` must equal start plus the samples already written. A
    // negative `first` wraps when cast to DWORD.
    if (static_cast<DWORD>(first) != header.dwStart + header.dwLength) return AVIERR_UNSUPPORTED;
    const bool fixed = header.dwSampleSize != 0;
    // With a fixed sample size, the byte count must be exact: 1000 samples of 4 bytes need size
    // 4000. With no sample size, each call carries one sample, such as one video frame.
    if (fixed ? static_cast<std::uint64_t>(size) != std::uint64_t{header.dwSampleSize} * static_cast<DWORD>(samples)
              : samples != 1)
      return AVIERR_BADSIZE;
    if (!writer.writeChunk(number_, buffer, static_cast<std::uint32_t>(size), flags, static_cast<std::uint32_t>(samples)))
      return AVIERR_FILEWRITE;
    if (samplesWritten) *samplesWritten = samples;
    if (bytesWritten) *bytesWritten = size;
    return AVIERR_OK;
  }

 private:
  AviFileObject* file_;
  int number_;
};

HRESULT openForReading(const std::string& path, AviFileObject* file) {
  win::File opened = win::File::openNative(path, win::File::Access::Read);
  if (!opened.isOpen()) return AVIERR_FILEOPEN;
  HRESULT result = AVIERR_OK;
  // `result` receives the parse outcome; on failure the reader stays null and AVIFileOpenW
  // discards the object.
  file->reader = AviReader::open(std::move(opened), &result);
  return result;
}

// A new private file, never an existing name or a link: the writer reads
// chunks back when later streams need room before them.
HRESULT openForCreating(const std::string& path, AviFileObject* file) {
  win::File made = win::File::openNative(path, win::File::Access::UpdateNew);
  if (!made.isOpen()) return AVIERR_FILEOPEN;
  file->writer = std::make_unique<AviWriter>(std::move(made));
  return AVIERR_OK;
}

}  // namespace

HRESULT copyFormat(const void* format, LONG formatSize, void* buffer, LONG* size) {
  if (!size) return AVIERR_BADPARAM;
  // Copies at most the caller's *size bytes but always reports the full size, so the caller can
  // detect a cut copy. A 16-byte buffer for a 40-byte format receives 16 bytes and *size becomes
  // 40. A null buffer only asks for the size.
  if (buffer) std::memcpy(buffer, format, static_cast<std::size_t>(std::min(*size, formatSize)));
  *size = formatSize;
  return AVIERR_OK;
}

void AVIFileInit() { gLibraryUsers.fetch_add(1); }

void AVIFileExit() {
  int users = gLibraryUsers.load();
  // Decrements only while the count is positive, so surplus AVIFileExit calls leave it at zero; a
  // failed compare_exchange reloads `users` and retries.
  while (users > 0 && !gLibraryUsers.compare_exchange_weak(users, users - 1)) {
  }
}

int aviFileLibraryUsers() { return gLibraryUsers.load(); }

HRESULT AVIFileOpenW(PAVIFILE* file, const char16_t* path, UINT mode, const void*) {
  if (!file || !path) return AVIERR_BADPARAM;
  *file = nullptr;
  if (gLibraryUsers.load() <= 0) return AVIERR_ERROR;
  const auto native = win::nativePath(path);
  if (!native) return AVIERR_FILEOPEN;
  // The share flag is ignored: OF_READ | OF_SHARE_DENY_NONE (0x40) reduces to OF_READ (0), and
  // OF_CREATE | OF_WRITE is 0x1001. Any other mode stays AVIERR_BADFLAGS.
  const UINT access = mode & ~OF_SHARE_DENY_NONE;
  auto made = std::make_unique<AviFileObject>();
  HRESULT result = AVIERR_BADFLAGS;
  if (access == OF_READ) result = openForReading(*native, made.get());
  if (access == (OF_CREATE | OF_WRITE)) result = openForCreating(*native, made.get());
  // On failure `made` deletes the object directly, without going through release.
  if (result != AVIERR_OK) return result;
  *file = made.release();
  return AVIERR_OK;
}

// A null handle gives 0.
DWORD AVIFileRelease(PAVIFILE file) { return file ? file->release() : 0; }

void AviFileReleaser::operator()(PAVIFILE file) const { AVIFileRelease(file); }

void AviStreamReleaser::operator()(PAVISTREAM stream) const { AVIStreamRelease(stream); }

// Type 0 matches every stream; `number` counts only the matching ones. In a file with video, audio
// and video streams, video number 1 is stream index 2. A created file has no reader and gives
// AVIERR_BADHANDLE, and a negative number never matches.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG number) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!file || !file->reader) return AVIERR_BADHANDLE;
  const auto& streams = file->reader->streams();
  LONG seen = 0;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (type && streams[i].header.fccType != type) continue;
    if (seen++ != number) continue;
    *stream = new ReadStream(file, static_cast<int>(i));
    return AVIERR_OK;
  }
  return AVIERR_NODATA;
}

HRESULT AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOW* info) {
  if (!stream || !info) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!file) return AVIERR_BADHANDLE;
  if (!file->writer) return AVIERR_READONLY;
  // dwLength and dwSuggestedBufferSize are not taken from `info`, and the frame rectangle is
  // narrowed to 16-bit fields.
  AVIStreamHeader header;
  header.fccType = info->fccType;
  header.fccHandler = info->fccHandler;
  header.dwFlags = info->dwFlags;
  header.wPriority = info->wPriority;
  header.wLanguage = info->wLanguage;
  header.dwInitialFrames = info->dwInitialFrames;
  header.dwScale = info->dwScale;
  header.dwRate = info->dwRate;
  header.dwStart = info->dwStart;
  header.dwQuality = info->dwQuality;
  header.dwSampleSize = info->dwSampleSize;
  header.rcFrame = {static_cast<std::int16_t>(info->rcFrame.left), static_cast<std::int16_t>(info->rcFrame.top),
                    static_cast<std::int16_t>(info->rcFrame.right), static_cast<std::int16_t>(info->rcFrame.bottom)};
  if (!header.dwRate || !header.dwScale) return AVIERR_BADPARAM;
  int number = 0;
  {
    const std::lock_guard lock(file->mutex);
    // The 100-stream limit is the same as the one the reader enforces.
    if (file->writer->streamCount() >= 100) return AVIERR_UNSUPPORTED;
    number = file->writer->addStream(header, streamName(info->szName, std::size(info->szName)));
  }
  *stream = new WriteStream(file, number);
  return AVIERR_OK;
}

DWORD AVIStreamRelease(PAVISTREAM stream) { return stream ? stream->release() : 0; }

HRESULT AVIStreamInfoW(PAVISTREAM stream, AVISTREAMINFOW* info, LONG size) {
  if (!stream) return AVIERR_BADHANDLE;
  // The caller's struct must be at least a full AVISTREAMINFOW, because it is overwritten whole.
  if (!info || size < static_cast<LONG>(sizeof(AVISTREAMINFOW))) return AVIERR_BADSIZE;
  *info = stream->info();
  return AVIERR_OK;
}

HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, void* format, LONG* size) {
  if (!stream) return AVIERR_BADHANDLE;
  // A negative *size is refused here, before copyFormat takes the minimum with it.
  if (!size || *size < 0) return AVIERR_BADPARAM;
  return stream->readFormat(position, format, size);
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG size) {
  return stream ? stream->setFormat(position, format, size) : AVIERR_BADHANDLE;
}

// -1 marks a null stream, for both start and length.
LONG AVIStreamStart(PAVISTREAM stream) { return stream ? stream->start() : -1; }

LONG AVIStreamLength(PAVISTREAM stream) { return stream ? stream->length() : -1; }

HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize, LONG* bytes,
                      LONG* samplesRead) {
  // The outputs are zeroed first, so every failure path reports no bytes and no samples.
  if (bytes) *bytes = 0;
  if (samplesRead) *samplesRead = 0;
  if (!stream) return AVIERR_BADHANDLE;
  // AVISTREAMREAD_CONVENIENT (-1) is the only negative count allowed.
  if (samples == 0 || samples < AVISTREAMREAD_CONVENIENT || bufferSize < 0) return AVIERR_BADPARAM;
  const LONG first = stream->start();
  // Valid positions run from start to start + length - 1; with start 10 and length 5, positions 10
  // to 14 are valid.
  if (start < first || start - first >= stream->length()) return AVIERR_NODATA;
  return stream->read(start, samples, buffer, bufferSize, bytes, samplesRead);
}

bool AVIStreamIsKeyFrame(PAVISTREAM stream, LONG position) {
  if (!stream) return false;
  const LONG first = stream->start();
  // The same range check as AVIStreamRead, but giving false instead of an error.
  if (position < first || position - first >= stream->length()) return false;
  return stream->isKeyFrame(position);
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!stream) return AVIERR_BADHANDLE;
  return stream->write(start, samples, buffer, bufferSize, flags, samplesWritten, bytesWritten);
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void*) {
  // Cleared before the other checks, so any failure leaves null.
  if (!compressed) return AVIERR_BADPARAM;
  *compressed = nullptr;
  if (!source) return AVIERR_BADHANDLE;
  if (!options) return AVIERR_BADPARAM;
  return makeCompressedStream(source, *options, compressed);
}

win::BOOL AVISaveOptions(HWND owner, UINT flags, int count, PAVISTREAM* streams, AVICOMPRESSOPTIONS** options) {
  // Any null stream, or a missing stream or options array, gives FALSE without showing the dialog.
  if (count <= 0 || !streams || !options) return 0;
  std::u16string offered;
  for (int i = 0; i < count; ++i) {
    if (!streams[i]) return 0;
    const AVISTREAMINFOW info = streams[i]->info();
    // The dialog receives each stream's name on its own line.
    offered += streamName(info.szName, std::size(info.szName));
    offered += u'\n';
  }
  const auto choice = win::ChooseCompression(owner, flags, offered);
  if (!choice) return 0;
  FOURCC handler = 0;
  // Packs the first four UTF-16 units, each cut to its low byte, into a FOURCC with the first unit
  // in the lowest byte, padding with spaces. A handler "ab" gives 'a' | 'b' << 8 | ' ' << 16 | ' '
  // << 24.
  for (std::size_t i = 0; i < 4; ++i) {
    const char16_t unit = i < choice->handler.size() ? choice->handler[i] : u' ';
    handler |= static_cast<FOURCC>(static_cast<BYTE>(unit)) << (8 * i);
  }
  // The choice applies to the video streams; the dialog offers no other.
  for (int i = 0; i < count; ++i) {
    // Every video stream with a non-null options entry is filled, not only options[0]; existing
    // dwFlags bits are kept.
    if (streams[i]->info().fccType != streamtypeVIDEO || !options[i]) continue;
    AVICOMPRESSOPTIONS& o = *options[i];
    o.fccType = streamtypeVIDEO;
    o.fccHandler = handler;
    o.dwQuality = std::min<DWORD>(choice->quality, 10000);
    o.dwFlags |= AVICOMPRESSF_VALID;
    // Key-frame spacing is set only when the caller asked for it and the choice gives a positive
    // value.
    if ((flags & ICMF_CHOOSE_KEYFRAME) != 0 && choice->keyFrameEvery > 0) {
      o.dwKeyFrameEvery = choice->keyFrameEvery;
      o.dwFlags |= AVICOMPRESSF_KEYFRAMES;
    }
  }
  return 1;
}

}  // namespace media
