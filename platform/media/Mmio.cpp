/*
 * Writes RIFF files through a handle that is a heap-allocated MmioFile, which pairs an open file
 * with the byte offset reached so far. mmioOpenW only creates a new file, and only when asked to
 * write. The expected order is mmioCreateChunk, then mmioWrite calls, then mmioAscend for each
 * chunk, then mmioClose. Chunk offsets and sizes all come from the tracked position, so every
 * write and seek must keep it in step with the file.
 */
#include "platform/media/Mmio.h"

#include <cerrno>
#include <limits>
#include <memory>

#include "platform/win/File.h"
#include "platform/win/LastError.h"

namespace media {

// position mirrors the file's write offset and is never queried from the file, so any write that
// bypasses these functions would put every later chunk size out of step.
struct MmioFile {
  win::File file;
  std::uint64_t position = 0;
};

namespace {

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');

bool writeAll(MmioFile& mmio, const void* data, std::size_t count) {
  const auto written = mmio.file.write(data, count);
  if (!written) return false;
  mmio.position += *written;
  // A short write still advances position by what reached the file, but it reports failure.
  return *written == count;
}

bool writeDword(MmioFile& mmio, DWORD value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 24)};
  return writeAll(mmio, bytes, sizeof bytes);
}

}  // namespace

HMMIO mmioOpenW(std::u16string_view path, void*, DWORD flags) {
  if ((flags & MMIO_CREATE) == 0 || (flags & (MMIO_WRITE | MMIO_READWRITE)) == 0) {
    win::setLastError(EINVAL);
    return nullptr;
  }
  auto file = win::File::open(path, win::File::Access::CreateNew);
  if (!file.isOpen()) return nullptr;
  return new MmioFile{std::move(file), 0};
}

MMRESULT mmioCreateChunk(HMMIO mmio, MMCKINFO* chunk, UINT flags) {
  if (mmio == nullptr || chunk == nullptr) return MMSYSERR_INVALPARAM;
  const bool riff = (flags & MMIO_CREATERIFF) != 0;
  if (riff) chunk->ckid = kRiff;
  // The 12 bytes are the most the header can add (id, size and RIFF form type), so dwDataOffset
  // still fits a DWORD.
  if (mmio->position > std::numeric_limits<DWORD>::max() - 12) return MMIOERR_CANNOTEXPAND;
  if (!writeDword(*mmio, chunk->ckid) || !writeDword(*mmio, chunk->cksize)) return MMIOERR_CANNOTWRITE;
  // For a RIFF chunk the offset points at the form type, so those 4 bytes count in its size.
  chunk->dwDataOffset = static_cast<DWORD>(mmio->position);
  if (riff && !writeDword(*mmio, chunk->fccType)) return MMIOERR_CANNOTWRITE;
  chunk->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

LONG mmioWrite(HMMIO mmio, const char* data, LONG count) {
  if (mmio == nullptr || count < 0 || (data == nullptr && count > 0)) return -1;
  const auto written = mmio->file.write(data, static_cast<std::size_t>(count));
  if (!written) return -1;
  mmio->position += *written;
  return static_cast<LONG>(*written);
}

MMRESULT mmioAscend(HMMIO mmio, MMCKINFO* chunk, UINT) {
  if (mmio == nullptr || chunk == nullptr) return MMSYSERR_INVALPARAM;
  // A RIFF size field holds 32 bits; a chunk that grew past it cannot be
  // described, and writing a wrapped size would corrupt the file.
  const std::uint64_t size = mmio->position - chunk->dwDataOffset;
  if (size > std::numeric_limits<DWORD>::max() - 1) return MMIOERR_CANNOTEXPAND;
  // The pad comes after size is measured, so it stays out of cksize: 5 data bytes give cksize 5
  // and 6 bytes on disk.
  if ((size & 1) != 0) {
    const char pad = 0;
    if (!writeAll(*mmio, &pad, 1)) return MMIOERR_CANNOTWRITE;
  }
  if (size != chunk->cksize) {
    const std::uint64_t end = mmio->position;
    // The size field sits just before the data, at dwDataOffset - 4.
    if (!mmio->file.seek(chunk->dwDataOffset - 4)) return MMIOERR_CANNOTSEEK;
    mmio->position = chunk->dwDataOffset - 4;
    if (!writeDword(*mmio, static_cast<DWORD>(size))) return MMIOERR_CANNOTWRITE;
    if (!mmio->file.seek(end)) return MMIOERR_CANNOTSEEK;
    mmio->position = end;
    chunk->cksize = static_cast<DWORD>(size);
  }
  chunk->dwFlags = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioClose(HMMIO mmio, UINT) {
  if (mmio == nullptr) return MMSYSERR_INVALHANDLE;
  // The handle is freed on return and must not be used again.
  std::unique_ptr<MmioFile> owned(mmio);
  owned->file.close();
  return MMSYSERR_NOERROR;
}

}  // namespace media
