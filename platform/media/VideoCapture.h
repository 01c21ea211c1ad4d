#pragma once
// The video capture window: a window of the window table (class
// "ClsCapWin") driven by WM_CAP_* messages, with the Windows names and
// contracts of the capture macros, because the video recorder's Init,
// capture and stop depend on their exact meaning.  Every macro sends its
// message only when IsWindow says the window exists; otherwise it fails.
//
// A sequence capture writes an uncompressed AVI file (frames from the
// connected driver, sound from the waveform input when the setup asks for
// it).  With fYield it runs on a capture task of its own, which calls the
// status callback with IDS_CAP_BEGIN and IDS_CAP_END; it ends at the time
// limit or on capCaptureStop, which returns once the file is complete and
// IDS_CAP_END has been reported.  Time runs on CaptureClock, which tests
// drive by hand.  No preview is drawn: the window is headless.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/MediaTypes.h"
#include "platform/win/WindowTable.h"

namespace media {

using win::BOOL;
using win::LPARAM;
using win::LRESULT;
using win::WPARAM;

inline constexpr UINT WM_CAP_START = 0x0400;
inline constexpr UINT WM_CAP_UNICODE_START = WM_CAP_START + 100;
inline constexpr UINT WM_CAP_GET_USER_DATA = WM_CAP_START + 8;
inline constexpr UINT WM_CAP_SET_USER_DATA = WM_CAP_START + 9;
inline constexpr UINT WM_CAP_DRIVER_CONNECT = WM_CAP_START + 10;
inline constexpr UINT WM_CAP_DRIVER_DISCONNECT = WM_CAP_START + 11;
inline constexpr UINT WM_CAP_SET_AUDIOFORMAT = WM_CAP_START + 35;
inline constexpr UINT WM_CAP_GET_AUDIOFORMAT = WM_CAP_START + 36;
inline constexpr UINT WM_CAP_GET_VIDEOFORMAT = WM_CAP_START + 44;
inline constexpr UINT WM_CAP_SET_VIDEOFORMAT = WM_CAP_START + 45;
inline constexpr UINT WM_CAP_SET_PREVIEW = WM_CAP_START + 50;
inline constexpr UINT WM_CAP_SET_PREVIEWRATE = WM_CAP_START + 52;
inline constexpr UINT WM_CAP_SEQUENCE = WM_CAP_START + 62;
inline constexpr UINT WM_CAP_SET_SEQUENCE_SETUP = WM_CAP_START + 64;
inline constexpr UINT WM_CAP_GET_SEQUENCE_SETUP = WM_CAP_START + 65;
inline constexpr UINT WM_CAP_STOP = WM_CAP_START + 68;
inline constexpr UINT WM_CAP_SET_CALLBACK_ERRORW = WM_CAP_UNICODE_START + 2;
inline constexpr UINT WM_CAP_SET_CALLBACK_STATUSW = WM_CAP_UNICODE_START + 3;
inline constexpr UINT WM_CAP_FILE_SET_CAPTURE_FILEW = WM_CAP_UNICODE_START + 20;
inline constexpr UINT WM_CAP_FILE_GET_CAPTURE_FILEW = WM_CAP_UNICODE_START + 21;

// Status ids of a sequence capture.
inline constexpr int IDS_CAP_BEGIN = 300;
inline constexpr int IDS_CAP_END = 301;
// Error ids of this capture window.
inline constexpr int IDS_CAP_FILE_OPEN_ERROR = 413;
inline constexpr int IDS_CAP_WRITEERROR = 414;

// Status and error callbacks: the window, the id and its text.
using CAPSTATUSCALLBACKW = LRESULT (*)(HWND window, int id, const char16_t* text);
using CAPERRORCALLBACKW = LRESULT (*)(HWND window, int id, const char16_t* text);

struct CAPTUREPARMS {
  DWORD dwRequestMicroSecPerFrame = 66667;  // 15 frames a second
  BOOL fMakeUserHitOKToCapture = 0;
  UINT wPercentDropForError = 10;
  BOOL fYield = 0;
  DWORD dwIndexSize = 0;
  UINT wChunkGranularity = 0;
  BOOL fUsingDOSMemory = 0;
  UINT wNumVideoRequested = 10;
  BOOL fCaptureAudio = 0;
  UINT wNumAudioRequested = 4;
  UINT vKeyAbort = 0x1B;  // Escape
  BOOL fAbortLeftMouse = 1;
  BOOL fAbortRightMouse = 1;
  BOOL fLimitEnabled = 0;
  UINT wTimeLimit = 30;  // seconds
};

// A capture window: WS_* style, screen position and size, parent and id.
// 0 on failure, with the last error set.
HWND capCreateCaptureWindowW(const char16_t* title, DWORD style, int x, int y, int width, int height, HWND parent,
                             int id);

// Name and version of the installed driver `index` (0 to 9), each cut to
// its buffer; FALSE when there is no such driver.
BOOL capGetDriverDescriptionW(UINT index, char16_t* name, int nameLength, char16_t* version, int versionLength);

// The version of the video library: major in the high 16 bits.
DWORD VideoForWindowsVersion();
// Tests: the version the library reports from now on.
void setVideoForWindowsVersion(DWORD version);

// The capture macros.
LRESULT capSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

inline BOOL capSetUserData(HWND w, LPARAM data) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_USER_DATA, 0, data));
}
inline LPARAM capGetUserData(HWND w) { return capSendMessage(w, WM_CAP_GET_USER_DATA, 0, 0); }
inline BOOL capSetCallbackOnStatus(HWND w, CAPSTATUSCALLBACKW callback) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_CALLBACK_STATUSW, 0, reinterpret_cast<LPARAM>(callback)));
}
inline BOOL capSetCallbackOnError(HWND w, CAPERRORCALLBACKW callback) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_CALLBACK_ERRORW, 0, reinterpret_cast<LPARAM>(callback)));
}
inline BOOL capDriverConnect(HWND w, int index) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(index), 0));
}
inline BOOL capDriverDisconnect(HWND w) { return static_cast<BOOL>(capSendMessage(w, WM_CAP_DRIVER_DISCONNECT, 0, 0)); }
inline BOOL capCaptureGetSetup(HWND w, CAPTUREPARMS* setup, WPARAM size) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_GET_SEQUENCE_SETUP, size, reinterpret_cast<LPARAM>(setup)));
}
inline BOOL capCaptureSetSetup(HWND w, const CAPTUREPARMS* setup, WPARAM size) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_SEQUENCE_SETUP, size, reinterpret_cast<LPARAM>(setup)));
}
// Gives the size of the driver's format (copying what fits), 0 without one.
inline DWORD capGetVideoFormat(HWND w, void* format, WPARAM size) {
  return static_cast<DWORD>(capSendMessage(w, WM_CAP_GET_VIDEOFORMAT, size, reinterpret_cast<LPARAM>(format)));
}
inline BOOL capSetVideoFormat(HWND w, const void* format, WPARAM size) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_VIDEOFORMAT, size, reinterpret_cast<LPARAM>(format)));
}
inline BOOL capSetAudioFormat(HWND w, const void* format, WPARAM size) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_AUDIOFORMAT, size, reinterpret_cast<LPARAM>(format)));
}
inline DWORD capGetAudioFormat(HWND w, void* format, WPARAM size) {
  return static_cast<DWORD>(capSendMessage(w, WM_CAP_GET_AUDIOFORMAT, size, reinterpret_cast<LPARAM>(format)));
}
inline BOOL capFileSetCaptureFile(HWND w, const char16_t* path) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_FILE_SET_CAPTURE_FILEW, 0, reinterpret_cast<LPARAM>(path)));
}
inline BOOL capPreviewRate(HWND w, UINT milliseconds) {
  return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_PREVIEWRATE, milliseconds, 0));
}
inline BOOL capPreview(HWND w, BOOL on) { return static_cast<BOOL>(capSendMessage(w, WM_CAP_SET_PREVIEW, on, 0)); }
inline BOOL capCaptureSequence(HWND w) { return static_cast<BOOL>(capSendMessage(w, WM_CAP_SEQUENCE, 0, 0)); }
inline BOOL capCaptureStop(HWND w) { return static_cast<BOOL>(capSendMessage(w, WM_CAP_STOP, 0, 0)); }

// What a test can see of a capture window besides its messages.
struct CaptureWindowState {
  int driver = -1;  // connected driver, -1 for none
  bool previewing = false;
  UINT previewRate = 0;
  bool capturing = false;
  CAPTUREPARMS setup;
  BITMAPINFOHEADER videoFormat;
  PCMWAVEFORMAT audioFormat;
  std::u16string captureFile;
  bool hasStatusCallback = false;
  bool hasErrorCallback = false;
  int capturesFinished = 0;
};
// False when the handle is not a capture window.
bool captureWindowState(HWND window, CaptureWindowState* out);
// The capture windows that exist (tests check that none is left behind).
std::vector<HWND> captureWindows();

}  // namespace media
