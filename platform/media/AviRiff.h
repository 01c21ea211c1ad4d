#pragma once
// The records of a RIFF AVI file (AVI 1.0: one RIFF 'AVI ' form with the
// header list, the 'movi' list of data chunks and the 'idx1' index).

#include <cstdint>

#include "platform/media/MediaTypes.h"

namespace media {

inline constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');
inline constexpr FOURCC kAviForm = mmioFOURCC('A', 'V', 'I', ' ');
inline constexpr FOURCC kHdrl = mmioFOURCC('h', 'd', 'r', 'l');
inline constexpr FOURCC kAvih = mmioFOURCC('a', 'v', 'i', 'h');
inline constexpr FOURCC kStrl = mmioFOURCC('s', 't', 'r', 'l');
inline constexpr FOURCC kStrh = mmioFOURCC('s', 't', 'r', 'h');
inline constexpr FOURCC kStrf = mmioFOURCC('s', 't', 'r', 'f');
inline constexpr FOURCC kStrn = mmioFOURCC('s', 't', 'r', 'n');
inline constexpr FOURCC kMovi = mmioFOURCC('m', 'o', 'v', 'i');
inline constexpr FOURCC kRec = mmioFOURCC('r', 'e', 'c', ' ');
inline constexpr FOURCC kIdx1 = mmioFOURCC('i', 'd', 'x', '1');
inline constexpr FOURCC kJunk = mmioFOURCC('J', 'U', 'N', 'K');

inline constexpr DWORD AVIF_HASINDEX = 0x00000010;
inline constexpr DWORD AVIF_ISINTERLEAVED = 0x00000100;

// Index flag of a chunk that can be shown without the chunks before it.
inline constexpr DWORD AVIIF_KEYFRAME = 0x00000010;

#pragma pack(push, 1)

struct MainAVIHeader {
  DWORD dwMicroSecPerFrame = 0;
  DWORD dwMaxBytesPerSec = 0;
  DWORD dwPaddingGranularity = 0;
  DWORD dwFlags = 0;
  DWORD dwTotalFrames = 0;
  DWORD dwInitialFrames = 0;
  DWORD dwStreams = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwWidth = 0;
  DWORD dwHeight = 0;
  DWORD dwReserved[4] = {0, 0, 0, 0};
};
static_assert(sizeof(MainAVIHeader) == 56);

struct AVIStreamHeader {
  FOURCC fccType = 0;
  FOURCC fccHandler = 0;
  DWORD dwFlags = 0;
  WORD wPriority = 0;
  WORD wLanguage = 0;
  DWORD dwInitialFrames = 0;
  DWORD dwScale = 0;
  DWORD dwRate = 0;  // dwRate / dwScale: samples per second
  DWORD dwStart = 0;
  DWORD dwLength = 0;  // in samples
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwQuality = 0;
  DWORD dwSampleSize = 0;  // 0: one sample per chunk, any size (video)
  struct {
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
  } rcFrame;
};
static_assert(sizeof(AVIStreamHeader) == 56);

struct AVIINDEXENTRY {
  DWORD ckid = 0;
  DWORD dwFlags = 0;
  DWORD dwChunkOffset = 0;
  DWORD dwChunkLength = 0;
};
static_assert(sizeof(AVIINDEXENTRY) == 16);

#pragma pack(pop)

// "00dc", "01wb": the data chunk id of a stream, by its number and kind.
constexpr FOURCC streamChunkId(int stream, char a, char b) {
  return mmioFOURCC(static_cast<char>('0' + stream / 10 % 10), static_cast<char>('0' + stream % 10), a, b);
}

// The stream number in a data chunk id, or -1 for any other id.
constexpr int streamOfChunkId(FOURCC id) {
  const int tens = static_cast<int>(id & 0xFF) - '0';
  const int ones = static_cast<int>(id >> 8 & 0xFF) - '0';
  if (tens < 0 || tens > 9 || ones < 0 || ones > 9) return -1;
  return tens * 10 + ones;
}

}  // namespace media
