#pragma once
// Waveform audio input: the device calls the recorders make, with the
// Windows names, flags and result codes their algorithms compare with.
//
// A device fills the buffers queued to it in order while it is started,
// marks each one done (WHDR_DONE, dwBytesRecorded) and, when opened with
// CALLBACK_EVENT, sets the caller's event (platform/win/Event.h) after each.
// Stop hands back the buffer being filled when it holds any sound (whole
// blocks); Reset hands back every queued buffer, the first with what it
// holds so far and the rest empty.  Devices
// deliver GSM 6.10 (the 65-byte blocks of WAVE_FORMAT_GSM610, as the
// platform's codec writes them) or PCM, from the input source and at the pace
// that WaveInDevices.h selects.

#include <cstdint>

#include "platform/base/WinTypes.h"

namespace media {

using win::DWORD;
using win::UINT;
using win::WORD;
using MMRESULT = UINT;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using HWAVEIN = struct WaveInHandle*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
inline constexpr DWORD WAVE_ALLOWSYNC = 0x0002;
inline constexpr DWORD WAVE_MAPPED = 0x0004;

inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

inline constexpr WORD WAVE_FORMAT_PCM = 0x0001;
inline constexpr WORD WAVE_FORMAT_GSM610 = 0x0031;

inline constexpr WORD kGsmBlockAlign = 65;         // two GSM frames
inline constexpr WORD kGsmSamplesPerBlock = 320;   // 2 × 160 samples

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
struct GSM610WAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD wSamplesPerBlock = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18 && sizeof(GSM610WAVEFORMAT) == 20);

struct WAVEHDR {
  char* lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;  // written by the device thread: read with headerFlags()
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};

inline constexpr std::size_t MAXPNAMELEN = 32;

struct WAVEINCAPSW {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char16_t szPname[MAXPNAMELEN] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
};

// The header's flags as the device last wrote them, read afresh each call.
DWORD headerFlags(const WAVEHDR& header);

UINT waveInGetNumDevs();
// `device` is an index or WAVE_MAPPER (also given as -1 widened).  The name
// is cut to MAXPNAMELEN - 1 units.
MMRESULT waveInGetDevCapsW(UINT_PTR device, WAVEINCAPSW* caps, UINT size);
MMRESULT waveInOpen(HWAVEIN* handle, UINT device, const WAVEFORMATEX* format,
                    DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInStop(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);
// Refused with WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN handle);

}  // namespace media
