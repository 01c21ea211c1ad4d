#pragma once
// The multimedia file calls that write RIFF files: open, create a chunk,
// write, ascend (which fixes the chunk's size and pads it to an even length)
// and close.  Only writing is offered; that is all the recorders do.
//
// MMIO_CREATE makes a new private file and refuses an existing name, as
// every file of this layer made under a guessable name in a shared folder.
// Failures give the MMIOERR codes; mmioOpenW leaves the system's reason in
// win::lastError().

#include <cstdint>
#include <string_view>

#include "platform/media/WaveIn.h"

namespace media {

using FOURCC = DWORD;
using LONG = std::int32_t;
using HMMIO = struct MmioFile*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
         static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8 |
         static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16 |
         static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24;
}

inline constexpr DWORD MMIO_WRITE = 0x00000001;
inline constexpr DWORD MMIO_READWRITE = 0x00000002;
inline constexpr DWORD MMIO_CREATE = 0x00001000;
inline constexpr DWORD MMIO_DENYWRITE = 0x00000020;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
inline constexpr UINT MMIO_CREATERIFF = 0x0020;
inline constexpr UINT MMIO_DIRTY = 0x10000000;

inline constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = 262;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
inline constexpr MMRESULT MMIOERR_CANNOTEXPAND = 264;

struct MMCKINFO {
  FOURCC ckid = 0;
  DWORD cksize = 0;
  FOURCC fccType = 0;
  DWORD dwDataOffset = 0;
  DWORD dwFlags = 0;
};

// `info` is unused (null); the flags must ask for writing and creating.
HMMIO mmioOpenW(std::u16string_view path, void* info, DWORD flags);
// Writes the chunk header at the current position (ckid and cksize, and for
// MMIO_CREATERIFF the id "RIFF" and the form type fccType).
MMRESULT mmioCreateChunk(HMMIO file, MMCKINFO* chunk, UINT flags);
// The bytes written, or -1.
LONG mmioWrite(HMMIO file, const char* data, LONG count);
// Ends the chunk: writes the size of what was written into it when it
// differs from cksize, and a zero pad byte after an odd size.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
MMRESULT mmioClose(HMMIO file, UINT flags);

}  // namespace media
