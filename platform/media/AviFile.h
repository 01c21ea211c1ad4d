#pragma once
// The AVI file library: files and streams as counted handles, with the
// Windows names and contracts that the video recorder's compress run is
// written against.  Files are real RIFF AVI 1.0 files (AviReader,
// AviWriter).  A file is opened either for reading or for creating, never
// both; a stream of a created file takes its samples in order, appended.
//
// Compressed streams (AVIMakeCompressedStream) turn a stream of
// uncompressed frames or PCM sound into what the options ask for; the codecs
// on hand are listed in VideoCodecs.h.  The compression-options dialog is
// answered by the scripted user (platform/win/ScriptedUser.h).
//
// Failures come back as AVIERR_* results; where a file call failed, the
// system's reason is also left in win::lastError().

#include <cstdint>
#include <memory>

#include "platform/media/MediaTypes.h"

namespace media {

constexpr HRESULT makeAviError(int code) { return static_cast<HRESULT>(0x80044000u + static_cast<DWORD>(code)); }

inline constexpr HRESULT AVIERR_OK = 0;
inline constexpr HRESULT AVIERR_UNSUPPORTED = makeAviError(101);
inline constexpr HRESULT AVIERR_BADFORMAT = makeAviError(102);
inline constexpr HRESULT AVIERR_MEMORY = makeAviError(103);
inline constexpr HRESULT AVIERR_INTERNAL = makeAviError(104);
inline constexpr HRESULT AVIERR_BADFLAGS = makeAviError(105);
inline constexpr HRESULT AVIERR_BADPARAM = makeAviError(106);
inline constexpr HRESULT AVIERR_BADSIZE = makeAviError(107);
inline constexpr HRESULT AVIERR_BADHANDLE = makeAviError(108);
inline constexpr HRESULT AVIERR_FILEREAD = makeAviError(109);
inline constexpr HRESULT AVIERR_FILEWRITE = makeAviError(110);
inline constexpr HRESULT AVIERR_FILEOPEN = makeAviError(111);
inline constexpr HRESULT AVIERR_COMPRESSOR = makeAviError(112);
inline constexpr HRESULT AVIERR_NOCOMPRESSOR = makeAviError(113);
inline constexpr HRESULT AVIERR_READONLY = makeAviError(114);
inline constexpr HRESULT AVIERR_NODATA = makeAviError(115);
inline constexpr HRESULT AVIERR_BUFFERTOOSMALL = makeAviError(116);
inline constexpr HRESULT AVIERR_CANTCOMPRESS = makeAviError(117);
inline constexpr HRESULT AVIERR_USERABORT = makeAviError(198);
inline constexpr HRESULT AVIERR_ERROR = makeAviError(199);

// Open modes of AVIFileOpenW.
inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
inline constexpr UINT OF_CREATE = 0x1000;

// AVIStreamRead's sample count meaning "as many as is convenient".
inline constexpr LONG AVISTREAMREAD_CONVENIENT = -1;

struct AVISTREAMINFOW {
  DWORD fccType = 0;
  DWORD fccHandler = 0;
  DWORD dwFlags = 0;
  DWORD dwCaps = 0;
  WORD wPriority = 0;
  WORD wLanguage = 0;
  DWORD dwScale = 0;
  DWORD dwRate = 0;
  DWORD dwStart = 0;
  DWORD dwLength = 0;
  DWORD dwInitialFrames = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwQuality = 0;
  DWORD dwSampleSize = 0;
  win::RECT rcFrame;
  DWORD dwEditCount = 0;
  DWORD dwFormatChangeCount = 0;
  char16_t szName[64] = {};
};

// Flags of AVICOMPRESSOPTIONS and of AVISaveOptions.
inline constexpr DWORD AVICOMPRESSF_DATARATE = 0x00000002;
inline constexpr DWORD AVICOMPRESSF_KEYFRAMES = 0x00000004;
inline constexpr DWORD AVICOMPRESSF_VALID = 0x00000008;
inline constexpr UINT ICMF_CHOOSE_KEYFRAME = 0x0001;
inline constexpr UINT ICMF_CHOOSE_DATARATE = 0x0002;
inline constexpr UINT ICMF_CHOOSE_PREVIEW = 0x0004;

struct AVICOMPRESSOPTIONS {
  DWORD fccType = 0;
  DWORD fccHandler = 0;
  DWORD dwKeyFrameEvery = 0;  // with AVICOMPRESSF_KEYFRAMES; else the codec's own spacing
  DWORD dwQuality = 0;  // 0 to 10000
  DWORD dwBytesPerSecond = 0;
  DWORD dwFlags = 0;
  void* lpFormat = nullptr;  // sound: the PCMWAVEFORMAT to convert to
  DWORD cbFormat = 0;
  void* lpParms = nullptr;
  DWORD cbParms = 0;
  DWORD dwInterleaveEvery = 0;
};

struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;

// Owning references, released on every path.
struct AviFileReleaser {
  void operator()(PAVIFILE file) const;
};
struct AviStreamReleaser {
  void operator()(PAVISTREAM stream) const;
};
using AviFileRef = std::unique_ptr<AviFileObject, AviFileReleaser>;
using AviStreamRef = std::unique_ptr<AviStreamObject, AviStreamReleaser>;

// The library counts its users; files open only while it is initialised.
void AVIFileInit();
void AVIFileExit();

// OF_READ (with or without OF_SHARE_DENY_NONE) opens an existing file;
// OF_CREATE | OF_WRITE makes a new private file, refusing an existing name
// or a symbolic link, so a guessable name cannot be turned against us.
HRESULT AVIFileOpenW(PAVIFILE* file, const char16_t* path, UINT mode, const void* handler);
// Gives the references left; the last one of a created file writes its
// header and index.
DWORD AVIFileRelease(PAVIFILE file);
// The stream number `number` among the file's streams of that type.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG number);
HRESULT AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOW* info);

DWORD AVIStreamRelease(PAVISTREAM stream);
HRESULT AVIStreamInfoW(PAVISTREAM stream, AVISTREAMINFOW* info, LONG size);
// format null: *size gets the format's size.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, void* format, LONG* size);
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG size);
LONG AVIStreamStart(PAVISTREAM stream);
LONG AVIStreamLength(PAVISTREAM stream);
// buffer null: *bytes and *samples tell what a read of `samples` would give.
HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize, LONG* bytes,
                      LONG* samplesRead);
// True when the sample at `position` is a key frame, one a decoder can
// start from: as the file's index marks it, or as the codec of a compressed
// stream makes it.  False for a delta frame and outside the stream.
bool AVIStreamIsKeyFrame(PAVISTREAM stream, LONG position);
// `flags` AVIIF_KEYFRAME marks the samples a key frame in the file's index.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void* handler);

// Asks the user for the video compression of the given streams; TRUE with
// options[0] filled when the user chose, FALSE when cancelled.
win::BOOL AVISaveOptions(HWND owner, UINT flags, int count, PAVISTREAM* streams, AVICOMPRESSOPTIONS** options);

// Libraries that have not matched AVIFileInit with AVIFileExit (tests).
int aviFileLibraryUsers();

}  // namespace media
