#pragma once
// The video recorder engine: records from a video capture driver (with
// sound when a waveform input device answers) through a capture window into
// a temporary AVI file, and on request re-encodes that file on a thread of
// its own into the result AVI file in the temporary folder.  The engine
// shows one window, the small topmost preview titled "Capture Window".
// Failures set the last-error text (the message, then "," and each code)
// and give the failure result.
//
// One thread drives an engine.  The capture window's capture task (through
// the status and error callbacks) and the compress thread write the state
// and the last-error text while the caller polls them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "modules/recorders/TRecorderCore.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/VideoCapture.h"

enum VdoState : std::int32_t {
  VdoClosed = 0,
  VdoReady = 1,
  VdoRecording = 2,
  VdoRecorded = 3,
  VdoCompressing = 4,
  VdoCompressed = 5,
};

class TVideoCapturer {
 public:
  // Initialises the AVI file library, which the engine holds until it ends.
  TVideoCapturer();
  // CloseAll, then the results of this engine are deleted.
  ~TVideoCapturer();
  TVideoCapturer(const TVideoCapturer&) = delete;
  TVideoCapturer& operator=(const TVideoCapturer&) = delete;

  // From Closed: opens the preview and readies a capture of `nCapTime`
  // seconds (1 to 60; anything else is 60) in size `nWndSize` (0 160×120,
  // 1 240×180, 2 320×240) from driver `nCapDeviceID` (-1: the first of 0
  // to 9 that connects).  `nWaveDeviceID` only picks the device whose
  // answer decides whether sound is recorded.
  bool Init(int nCapTime, int nWndSize, int nWaveDeviceID, int nCapDeviceID);
  // From Ready, Recorded or Compressed; the state turns Recording when the
  // capture window reports the capture's start, which it does before its
  // sequence call returns.  At the capture's end the state turns Recorded,
  // or back to Ready when the capture window reported an error during the
  // take (a capture file that could not be written whole): a failed take
  // leaves nothing to compress, and the last-error text names the error.
  bool StartRecord();
  // From Recording; returns once the capture has ended (Recorded).
  bool Stop();
  bool EnableAudio(bool enable);
  // From Recorded: starts the compress thread (Compressing, then Compressed
  // or back to Recorded).  With `withMethodSelect` the user picks the codec.
  bool Compress(bool withMethodSelect);
  // Back to Closed from any state: stops the thread and the capture,
  // closes the window, deletes the capture file and queues the result for
  // deletion.
  void CloseAll();
  int GetState() const { return state_.load(); }
  bool GetAVIFilePath(char16_t* buffer, int length);
  void GetLastErrorMsg(char* buffer, int length) const { core_.GetLastErrorMsg(buffer, length); }
  std::string LastErrorMsg() const { return core_.LastErrorMsg(); }

  // The installed capture drivers: how many answer from index 0 on, and the
  // name of one, cut to the caller's buffer.
  static int GetCapDeviceNum();
  static bool GetCapDeviceDescription(int index, char16_t* buffer, std::size_t length);

 private:
  class CompressRun;
  static media::LRESULT capStatusCallBack(media::HWND window, int id, const char16_t* text);
  static media::LRESULT capErrorCallBack(media::HWND window, int id, const char16_t* text);
  static void CompressThreadProc(TVideoCapturer* engine);
  bool fail(const char* message, std::uint32_t code);
  bool failAndCloseWindow(const char* message, std::uint32_t code);
  bool connectDriver(int nCapDeviceID);
  bool setUpCapture(int nCapTime);
  void destroyWindow();

  media::HWND capWnd_ = 0;
  bool audioAvailable_ = true;
  bool withMethodSelect_ = false;
  std::atomic<std::int32_t> state_{VdoClosed};
  std::thread compressThread_;
  std::atomic<bool> abort_{false};
  std::atomic<bool> takeFailed_{false};  // the capture window reported an error during this take
  media::PCMWAVEFORMAT probeFormat_;
  recorders::TRecorderCore core_;  // last-error text, capture and result paths
};
