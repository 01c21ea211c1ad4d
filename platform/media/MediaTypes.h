#pragma once
// Records shared by the video capture window and the AVI file library.
// Their layouts are the ones written into AVI files (little-endian, no
// padding), so a record can be copied to or from a file's bytes as it is.

#include <cstdint>

#include "platform/gui/GdiTypes.h"
#include "platform/media/WaveIn.h"
#include "platform/base/WinTypes.h"

namespace media {

using win::BYTE;
using win::DWORD;
using win::HRESULT;
using win::HWND;
using win::LONG;
using win::UINT;
using win::WORD;

using FOURCC = DWORD;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | static_cast<FOURCC>(static_cast<BYTE>(b)) << 8 |
         static_cast<FOURCC>(static_cast<BYTE>(c)) << 16 | static_cast<FOURCC>(static_cast<BYTE>(d)) << 24;
}

inline constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
inline constexpr FOURCC streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');

// Bitmap headers are the drawing layer's: a frame is a DIB.
using win::BI_RGB;
using win::BITMAPINFO;
using win::BITMAPINFOHEADER;
using win::RGBQUAD;

#pragma pack(push, 1)

// The PCM sound format: WAVEFORMAT with its bit depth, as AVI files and the
// capture window store it (WAVEFORMATEX less its extra size).

struct PCMWAVEFORMAT {
  WORD wFormatTag = WAVE_FORMAT_PCM;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
};
static_assert(sizeof(PCMWAVEFORMAT) == 16);

#pragma pack(pop)

constexpr PCMWAVEFORMAT pcmFormat(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample) {
  PCMWAVEFORMAT f;
  f.nChannels = channels;
  f.nSamplesPerSec = samplesPerSecond;
  f.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  f.nAvgBytesPerSec = samplesPerSecond * f.nBlockAlign;
  f.wBitsPerSample = bitsPerSample;
  return f;
}

// Bytes in one row of a bottom-up RGB bitmap: rows are padded to 4 bytes.
constexpr std::uint64_t dibStride(LONG width, WORD bitCount) {
  return (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
}

}  // namespace media
