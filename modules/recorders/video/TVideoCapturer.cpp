/*
 * Runs the video recorder. Init makes a preview capture window, connects a capture driver and
 * points the capture at a temporary AVI file. The window's status and error callbacks then move
 * the state from Ready through Recording to Recorded, or back to Ready after an error. Compress
 * copies the temporary file into a new result AVI file on a thread of its own, one CompressRun per
 * attempt, recompressing the video and converting the sound to 8-bit mono. CloseAll aborts and
 * joins that thread, tears down the window and removes the temporary file. The state is atomic
 * because the callbacks and the compress thread write it while the caller polls it.
 */
#include "modules/recorders/video/TVideoCapturer.h"

#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "platform/gui/Window.h"
#include "platform/media/AviFile.h"
#include "platform/media/AviRiff.h"
#include "platform/media/WaveIn.h"
#include "platform/win/LastError.h"

using namespace media;

namespace {

constexpr DWORD kPopupVisibleCaption = 0x90C00000;  // WS_POPUP | WS_VISIBLE | WS_CAPTION
// Milliseconds between preview frames, about 15 frames a second.
constexpr UINT kPreviewMilliseconds = 66;
// Driver slots 0 to 9 are tried when the chosen device fails or none is chosen.
constexpr int kDriverSlots = 10;
constexpr FOURCC kBuiltInCodec = mmioFOURCC('I', 'V', '3', '2');
// Passed as dwQuality to the built-in codec. 10000 is the top of the AVI quality scale.
constexpr DWORD kBuiltInQuality = 10000;
// Lets the compression dialog offer key-frame, data-rate and preview choices.
constexpr UINT kSaveOptionChoices = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE | ICMF_CHOOSE_PREVIEW;

struct Size {
  int width, height;
};

// The calling thread's last system error code, used as a code in the last-error text.
std::uint32_t systemError() { return win::lastError(); }

// The probe's format, also the format sound is captured in; and the
// result's sound, 8-bit mono at 8000 samples a second.
constexpr PCMWAVEFORMAT kCaptureSound = pcmFormat(2, 11025, 8);
constexpr PCMWAVEFORMAT kResultSound = pcmFormat(1, 8000, 8);

// True when the waveform input opens in the capture's sound format.
bool probeSound(int nWaveDeviceID, const PCMWAVEFORMAT& pcm) {
  const UINT count = waveInGetNumDevs();
  // Only an index inside the device count picks that device, which is opened mapped. Any other
  // number, -1 included, opens the wave mapper. Example: with 2 devices, 1 opens device 1, while 2
  // or -1 open the mapper.
  const bool indexed = nWaveDeviceID >= 0 && static_cast<UINT>(nWaveDeviceID) < count;
  WAVEFORMATEX format;
  format.wFormatTag = pcm.wFormatTag;
  format.nChannels = pcm.nChannels;
  format.nSamplesPerSec = pcm.nSamplesPerSec;
  format.nAvgBytesPerSec = pcm.nAvgBytesPerSec;
  format.nBlockAlign = pcm.nBlockAlign;
  format.wBitsPerSample = pcm.wBitsPerSample;
  DWORD flags = CALLBACK_EVENT | WAVE_ALLOWSYNC;
  if (indexed) flags |= WAVE_MAPPED;
  HWAVEIN device = nullptr;
  const UINT id = indexed ? static_cast<UINT>(nWaveDeviceID) : WAVE_MAPPER;
  // The device is opened only to learn whether it accepts the format, and it is closed at once.
  if (waveInOpen(&device, id, &format, 0, 0, flags) != MMSYSERR_NOERROR) return false;
  waveInClose(device);
  return true;
}

// A buffer of `size` bytes, or nothing when the memory cannot be had.
bool allocate(std::vector<BYTE>& buffer, LONG size) {
  try {
    // A size of 0 gives an empty buffer and success.
    buffer.assign(static_cast<std::size_t>(size), 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// One compress run: every file and stream it opens is released when the
// run ends, on every path, before the thread reports the run's outcome.
class TVideoCapturer::CompressRun {
 public:
  explicit CompressRun(TVideoCapturer& engine) : e_(engine) {}

  // True when the result is complete; false on a failure (text set) or an
  // abort (no text).
  bool run() {
    // The order matters: options are chosen for the source's streams, and streams are created in
    // the output file only after it is open. A source failure ends the run before any output file
    // is made.
    if (!openSource()) return false;
    chooseOptions();
    HRESULT opened = AVIERR_OK;
    // NextResultPath hands a path to the callback, which opens it for writing and keeps the file
    // in output_. `opened` keeps the AVIFile code of the last attempt for the error text.
    const bool made = e_.core_.NextResultPath([&](const std::u16string& path) {
      PAVIFILE out = nullptr;
      opened = AVIFileOpenW(&out, path.c_str(), OF_CREATE | OF_WRITE, nullptr);
      output_.reset(out);
      return opened == AVIERR_OK;
    });
    if (!made) return fail("Can't open avi file for write", systemError(), static_cast<std::uint32_t>(opened));
    // Video is stream 0 and sound, when present, is stream 1. The first stream that fails ends the
    // run.
    for (std::size_t i = 0; i < sources_.size(); ++i)
      if (!copyStream(static_cast<std::uint32_t>(i))) return false;
    return true;
  }

 private:
  // The two overloads differ only in how many codes the text carries.
  bool fail(const char* message, std::uint32_t a, std::uint32_t b) {
    e_.core_.SetLastErrorMsg(message, a, b);
    return false;
  }
  bool fail(const char* message, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    e_.core_.SetLastErrorMsg(message, a, b, c);
    return false;
  }

  bool openSource() {
    PAVIFILE in = nullptr;
    // The temporary capture file is opened for reading with sharing allowed. Any non-zero result
    // is a failure.
    if (const HRESULT r = AVIFileOpenW(&in, e_.core_.TempPath().c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr);
        r != 0)
      return fail("Can't open avi file for read", systemError(), static_cast<std::uint32_t>(r));
    input_.reset(in);
    PAVISTREAM video = nullptr;
    // A video stream is required; without one the run fails.
    if (const HRESULT r = AVIFileGetStream(in, &video, streamtypeVIDEO, 0); r != 0)
      return fail("Can't get video stream", systemError(), static_cast<std::uint32_t>(r));
    sources_.emplace_back(video);
    PAVISTREAM audio = nullptr;
    // A missing sound stream is not a failure; the result then has video only.
    if (AVIFileGetStream(in, &audio, streamtypeAUDIO, 0) == 0) sources_.emplace_back(audio);
    return true;
  }

  void chooseOptions() {
    // One zeroed set of options per source, in the same order as sources_.
    options_.assign(sources_.size(), AVICOMPRESSOPTIONS{});
    AVICOMPRESSOPTIONS* video[1] = {&options_[0]};
    PAVISTREAM offered[1] = {sources_[0].get()};
    // The dialog is shown only when asked for, only for the video stream, and owned by the capture
    // window. If it was not asked for or was cancelled, the built-in codec settings below are
    // used.
    const bool chosen =
        e_.withMethodSelect_ && AVISaveOptions(e_.capWnd_, kSaveOptionChoices, 1, offered, video) != 0;
    if (!chosen) {
      options_[0] = AVICOMPRESSOPTIONS{};
      options_[0].fccType = streamtypeVIDEO;
      options_[0].fccHandler = kBuiltInCodec;
      options_[0].dwQuality = kBuiltInQuality;
    }
    if (sources_.size() < 2) return;
    // The sound options point at soundFormat_, a member, so the format is still alive when
    // copyStream's AVIMakeCompressedStream reads it.
    soundFormat_ = kResultSound;
    options_[1].fccType = streamtypeAUDIO;
    options_[1].lpFormat = &soundFormat_;
    options_[1].cbFormat = sizeof soundFormat_;
  }

  bool copyStream(std::uint32_t i) {
    PAVISTREAM made = nullptr;
    if (const HRESULT r = AVIMakeCompressedStream(&made, sources_[i].get(), &options_[i], nullptr); r != 0)
      return fail("Can't make compress stream", systemError(), static_cast<std::uint32_t>(r));
    // AviStreamRef releases the compressed stream on every return below, as target does for the
    // created one.
    const AviStreamRef compressed(made);
    AVISTREAMINFOW info;
    if (const HRESULT r = AVIStreamInfoW(made, &info, sizeof info); r != 0)
      return fail("Can't get stream info", static_cast<std::uint32_t>(r), i);
    PAVISTREAM created = nullptr;
    // The new stream takes the compressed stream's info, so its type, handler and rate match what
    // copySamples writes into it.
    if (const HRESULT r = AVIFileCreateStreamW(output_.get(), &created, &info); r != 0)
      return fail("Can't create stream", static_cast<std::uint32_t>(r), i);
    const AviStreamRef target(created);
    return copyFormat(made, created, i) && copySamples(made, created, i);
  }

  bool copyFormat(PAVISTREAM from, PAVISTREAM to, std::uint32_t i) {
    const LONG start = AVIStreamStart(from);
    LONG size = 0;
    // The format is read twice: first with a null buffer to learn its size, then into a buffer of
    // that size. Example: a 40-byte format gives size 40, then 40 bytes are read and set on the
    // target.
    if (const HRESULT r = AVIStreamReadFormat(from, start, nullptr, &size); r != 0)
      return fail("Can't get format size", static_cast<std::uint32_t>(r), i);
    std::vector<BYTE> format;
    if (!allocate(format, size)) {
      e_.core_.SetLastErrorMsg("Can't alloc format buffer", static_cast<std::uint32_t>(size));
      return false;
    }
    if (const HRESULT r = AVIStreamReadFormat(from, start, format.data(), &size); r != 0)
      return fail("Can't read format", static_cast<std::uint32_t>(r), i);
    if (const HRESULT r = AVIStreamSetFormat(to, start, format.data(), size); r != 0)
      return fail("Can't set format", static_cast<std::uint32_t>(r), i);
    return true;
  }

  // One convenient chunk at a time, its buffer freed before the next.
  bool copySamples(PAVISTREAM from, PAVISTREAM to, std::uint32_t i) {
    // `end` is one past the last sample. Example: start 0 and length 150 give positions 0 to 149.
    const LONG end = AVIStreamStart(from) + AVIStreamLength(from);
    for (LONG position = AVIStreamStart(from); position < end;) {
      // Abort is checked before each chunk, so CloseAll or a new Compress waits for at most one
      // chunk. An abort sets no error text.
      if (e_.abort_.load()) return false;
      const auto at = static_cast<std::uint32_t>(position);
      LONG bytes = 0, samples = 0;
      // This first read only asks for the chunk's byte and sample counts; the second read fills a
      // buffer of that size.
      if (const HRESULT r = AVIStreamRead(from, position, AVISTREAMREAD_CONVENIENT, nullptr, 0, &bytes, &samples);
          r != 0)
        return fail("Can't Read Stream.", static_cast<std::uint32_t>(r), i, at);
      std::vector<BYTE> chunk;
      if (!allocate(chunk, bytes)) {
        e_.core_.SetLastErrorMsg("Can't alloc read buffer", static_cast<std::uint32_t>(bytes));
        return false;
      }
      if (const HRESULT r =
              AVIStreamRead(from, position, AVISTREAMREAD_CONVENIENT, chunk.data(), bytes, &bytes, &samples);
          r != 0)
        return fail("Can't read stream", static_cast<std::uint32_t>(r), i, at);
      // A read that moves nothing would never reach the end.
      if (samples <= 0) return fail("Can't read stream", static_cast<std::uint32_t>(AVIERR_NODATA), i, at);
      // The codec decides which samples are key frames; marking every one
      // would tell players they may start anywhere.
      const DWORD flags = AVIStreamIsKeyFrame(from, position) ? AVIIF_KEYFRAME : 0;
      if (const HRESULT r = AVIStreamWrite(to, position, samples, chunk.data(), bytes, flags, nullptr, nullptr); r != 0)
        return fail("Can't write stream", static_cast<std::uint32_t>(r), i, at);
      // Example: a 1-frame video chunk at position 10 moves to 11, and a sound chunk of 2205
      // samples moves the position by 2205.
      position += samples;
    }
    return true;
  }

  TVideoCapturer& e_;
  // Declared before sources_, so it is destroyed after the streams taken from it.
  AviFileRef input_;
  std::vector<AviStreamRef> sources_;
  std::vector<AVICOMPRESSOPTIONS> options_;
  PCMWAVEFORMAT soundFormat_;
  AviFileRef output_;  // released before the sources, so the result is complete first
};

// Balanced by AVIFileExit in the destructor; every AVIFile call the engine makes falls between the
// two.
TVideoCapturer::TVideoCapturer() { AVIFileInit(); }

TVideoCapturer::~TVideoCapturer() {
  // CloseAll joins the compress thread first, so no AVIFile call is still running when AVIFileExit
  // follows.
  CloseAll();
  AVIFileExit();
}

bool TVideoCapturer::fail(const char* message, std::uint32_t code) {
  core_.SetLastErrorMsg(message, code);
  return false;
}

void TVideoCapturer::destroyWindow() {
  win::DestroyWindow(capWnd_);
  // Zeroing the handle stops later calls from using a destroyed window.
  capWnd_ = 0;
}

bool TVideoCapturer::failAndCloseWindow(const char* message, std::uint32_t code) {
  core_.SetLastErrorMsg(message, code);
  destroyWindow();
  return false;
}

bool TVideoCapturer::connectDriver(int nCapDeviceID) {
  // A chosen driver is tried first. If it fails, or none is chosen (-1), slots 0 to 9 are tried in
  // turn. Each failure overwrites the last-error text, so after a total failure the text names
  // slot 9. Example: device 3 failing falls back to slots 0, 1, 2 and then 3 again.
  if (nCapDeviceID != -1) {
    if (capDriverConnect(capWnd_, nCapDeviceID)) return true;
    fail("Can't connect video driver", static_cast<std::uint32_t>(nCapDeviceID));
  }
  for (int index = 0; index < kDriverSlots; ++index) {
    if (capDriverConnect(capWnd_, index)) return true;
    fail("Can't connect video driver", static_cast<std::uint32_t>(index));
  }
  return false;
}

bool TVideoCapturer::setUpCapture(int nCapTime) {
  CAPTUREPARMS setup;
  // The current setup is read so that only the fields set below change. Both failures close the
  // window.
  if (!capCaptureGetSetup(capWnd_, &setup, sizeof setup)) return failAndCloseWindow("Can't get driver info", 0);
  setup.fMakeUserHitOKToCapture = 0;
  // More than half of the frames dropped counts as a capture error.
  setup.wPercentDropForError = 50;
  // Capture runs on a background thread, so capCaptureSequence returns at once and the callbacks
  // report progress.
  setup.fYield = 1;
  setup.fCaptureAudio = audioAvailable_ ? 1 : 0;
  setup.fAbortLeftMouse = 0;
  setup.fAbortRightMouse = 0;
  setup.fLimitEnabled = 1;
  // The limit is in seconds, and with fLimitEnabled set the capture ends by itself after nCapTime.
  setup.wTimeLimit = static_cast<UINT>(nCapTime);
  if (!capCaptureSetSetup(capWnd_, &setup, sizeof setup)) return failAndCloseWindow("Can't Set setup", systemError());
  return true;
}

bool TVideoCapturer::Init(int nCapTime, int nWndSize, int nWaveDeviceID, int nCapDeviceID) {
  // Only a Closed engine initialises. Every failure below leaves it Closed, so Init may be tried
  // again.
  if (state_.load() != VdoClosed) return fail("VdoState Error in init", static_cast<std::uint32_t>(state_.load()));
  // Out-of-range lengths become 60. Example: 0 or 90 give 60 seconds, while 30 stays 30.
  if (nCapTime < 1 || nCapTime > 60) nCapTime = 60;
  // Only the high word of the version is compared.
  const DWORD version = VideoForWindowsVersion() >> 16;
  if (version < 0x010A) return fail("Version too old", version);

  // Every Init asks again: a microphone plugged in since the last one counts.
  probeFormat_ = kCaptureSound;
  audioAvailable_ = waveInGetNumDevs() != 0 && probeSound(nWaveDeviceID, probeFormat_);

  static constexpr Size kSizes[] = {{160, 120}, {240, 180}, {320, 240}};
  // The index is checked before it is used. Example: 1 gives a 240×180 window.
  if (nWndSize < 0 || nWndSize > 2) return fail("Invalid CapSize", static_cast<std::uint32_t>(nWndSize));
  const Size size = kSizes[nWndSize];

  capWnd_ = capCreateCaptureWindowW(u"Capture Window", kPopupVisibleCaption, 0, 0, size.width, size.height, 0, 0);
  if (!capWnd_) return fail("Can't create cap window", systemError());
  // The user data lets the static callbacks find this engine from the window.
  if (!capSetUserData(capWnd_, reinterpret_cast<LPARAM>(this))) return failAndCloseWindow("Can't set user data", 0);
  if (!capSetCallbackOnStatus(capWnd_, capStatusCallBack)) return failAndCloseWindow("Can't set call back", 0);
  if (!capSetCallbackOnError(capWnd_, capErrorCallBack)) return failAndCloseWindow("Can't set error call back", 0);
  // connectDriver has already set the error text, so only the window is closed here.
  if (!connectDriver(nCapDeviceID)) {
    destroyWindow();
    return false;
  }
  // Keeps the preview above other windows at its chosen size without taking focus.
  win::SetWindowPos(capWnd_, win::HWND_TOPMOST, 0, 0, size.width, size.height,
                    win::SWP_NOMOVE | win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW);
  // setUpCapture closes the window itself on failure.
  if (!setUpCapture(nCapTime)) return false;

  // A failed Init before this one may have left its temporary file.
  core_.DeleteTempFile();
  if (!core_.MakeNames(u"Vdo", u".avi"))
    return failAndCloseWindow("TTonetrap::Init GetTempFileName Error", systemError());

  BITMAPINFO format{};
  if (!capGetVideoFormat(capWnd_, &format, sizeof format)) return failAndCloseWindow("Can't get video format", 0);
  format.bmiHeader.biWidth = size.width;
  format.bmiHeader.biHeight = size.height;
  // The image size comes from the bit depth and the frame size. Example: 24 bits at 320×240 give
  // 24×320×240/8 = 230400 bytes.
  format.bmiHeader.biSizeImage = static_cast<DWORD>(format.bmiHeader.biBitCount * size.width * size.height / 8);
  if (!capSetVideoFormat(capWnd_, &format, sizeof format)) return failAndCloseWindow("Can't set video format", 0);
  // Sound is captured in the format that passed the probe.
  if (audioAvailable_ && !capSetAudioFormat(capWnd_, &probeFormat_, sizeof probeFormat_))
    return failAndCloseWindow("Can't set audio format", 0);
  if (!capFileSetCaptureFile(capWnd_, core_.TempPath().c_str()))
    return failAndCloseWindow("Can't create tmp capture file", systemError());
  if (!capPreviewRate(capWnd_, kPreviewMilliseconds) || !capPreview(capWnd_, 1))
    return failAndCloseWindow("Can't preview", 0);
  // Ready is set only after every step has succeeded.
  state_ = VdoReady;
  return true;
}

LRESULT TVideoCapturer::capStatusCallBack(HWND window, int id, const char16_t*) {
  auto* engine = reinterpret_cast<TVideoCapturer*>(capGetUserData(window));
  // Before the engine is attached to the window, or once it is detached, the callback does
  // nothing.
  if (!engine) return 0;
  if (id == IDS_CAP_BEGIN) engine->state_ = VdoRecording;
  // An error during the take leaves Ready rather than Recorded, so Compress refuses a failed take.
  if (id == IDS_CAP_END) engine->state_ = engine->takeFailed_ ? VdoReady : VdoRecorded;
  return 0;
}

LRESULT TVideoCapturer::capErrorCallBack(HWND window, int id, const char16_t*) {
  auto* engine = reinterpret_cast<TVideoCapturer*>(capGetUserData(window));
  // A window without an engine ignores its errors.
  if (!engine) return 1;
  engine->core_.SetLastErrorMsg("capErrorCallBack", static_cast<std::uint32_t>(id));
  // Id 0 only clears the window's error at the start of a new capture.
  if (id != 0) engine->takeFailed_ = true;
  return 1;
}

bool TVideoCapturer::StartRecord() {
  const std::int32_t state = state_.load();
  if (state != VdoReady && state != VdoRecorded && state != VdoCompressed)
    return fail("Invalid VDO State in StartRecord", static_cast<std::uint32_t>(state));
  // Cleared before the capture starts, so only errors of this take count.
  takeFailed_ = false;
  // True only says the capture started. Recording is set later, when the status callback reports
  // the start.
  return capCaptureSequence(capWnd_) != 0;
}

bool TVideoCapturer::Stop() {
  const std::int32_t state = state_.load();
  if (state != VdoRecording) return fail("Invalid VDO State in Stop", static_cast<std::uint32_t>(state));
  // The take ends early, and the status callback then sets Recorded or Ready.
  return capCaptureStop(capWnd_) != 0;
}

bool TVideoCapturer::EnableAudio(bool enable) {
  const std::int32_t state = state_.load();
  if (state != VdoReady && state != VdoRecorded && state != VdoCompressed)
    return fail("Invalid VDO State in EnableAudio", static_cast<std::uint32_t>(state));
  // Without a sound device that passed the probe at Init, there is nothing to enable.
  if (!audioAvailable_) return fail("Audio device is not installed", 0);
  CAPTUREPARMS setup;
  if (!capCaptureGetSetup(capWnd_, &setup, sizeof setup)) return fail("Can't get driver info", 0);
  setup.fCaptureAudio = enable ? 1 : 0;
  if (!capCaptureSetSetup(capWnd_, &setup, sizeof setup)) return fail("Can't Set setup", systemError());
  return true;
}

bool TVideoCapturer::Compress(bool withMethodSelect) {
  const std::int32_t state = state_.load();
  // Only a finished, error-free take is compressed. While a run lasts the state is Compressing, so
  // two runs never overlap.
  if (state != VdoRecorded) return fail("Invalid VDO State in Compress", static_cast<std::uint32_t>(state));
  // A thread from an earlier run has already ended, since the state is back at Recorded, but it
  // must still be joined. Assigning over a joinable std::thread would terminate the program.
  if (compressThread_.joinable()) {
    abort_ = true;
    compressThread_.join();
  }
  withMethodSelect_ = withMethodSelect;
  abort_ = false;
  // Compressing is set before the thread starts so the caller sees it at once. It is restored
  // below if the thread cannot be made.
  state_ = VdoCompressing;
  try {
    compressThread_ = std::thread(CompressThreadProc, this);
  } catch (const std::system_error& error) {
    state_ = VdoRecorded;
    return fail("TTonetrap::Record CreateThread Error", static_cast<std::uint32_t>(error.code().value()));
  }
  return true;
}

void TVideoCapturer::CompressThreadProc(TVideoCapturer* engine) {
  // Unless disarmed, the restorer puts Recorded back when the procedure returns, after a failure
  // and after an abort alike.
  recorders::TStateRestorer restorer(engine->state_, VdoRecorded);
  bool done = false;
  {
    CompressRun run(*engine);
    // The run ends at this scope, so its files and streams are released, and the result file
    // complete, before Compressed is set.
    done = run.run();
  }
  if (!done) return;
  restorer.Disarm();
  engine->state_ = VdoCompressed;
}

void TVideoCapturer::CloseAll() {
  // Aborting before the join lets a running compress stop after its current chunk.
  abort_ = true;
  if (compressThread_.joinable()) compressThread_.join();
  // Stopping a window that captures nothing is harmless: Ready is stopped
  // too, so that no capture can outlive the engine's state.
  const std::int32_t state = state_.load();
  if (win::IsWindow(capWnd_) && (state == VdoRecording || state == VdoReady)) capCaptureStop(capWnd_);
  state_ = VdoClosed;
  if (win::IsWindow(capWnd_)) {
    // The callbacks are removed before the driver is disconnected and the window destroyed, so no
    // callback reaches the engine afterwards.
    capSetCallbackOnStatus(capWnd_, nullptr);
    capSetCallbackOnError(capWnd_, nullptr);
    capDriverDisconnect(capWnd_);
    win::DestroyWindow(capWnd_);
  }
  capWnd_ = 0;
  // The temporary capture file is deleted now; the core queues the result file for deletion.
  core_.DeleteTempFile();
  core_.QueueResultForDeletion();
}

bool TVideoCapturer::GetAVIFilePath(char16_t* buffer, int length) {
  const std::int32_t state = state_.load();
  // The result path is complete only in the Compressed state.
  if (state != VdoCompressed) return fail("TTonetrap::GetAVIFilePath State Error", static_cast<std::uint32_t>(state));
  core_.CopyResultPath(buffer, length);
  return true;
}

int TVideoCapturer::GetCapDeviceNum() {
  char16_t name[1024], version[1024];
  int count = 0;
  while (count < INT32_MAX && capGetDriverDescriptionW(static_cast<UINT>(count), name, 1023, version, 1023)) ++count;
  return count;
}

bool TVideoCapturer::GetCapDeviceDescription(int index, char16_t* buffer, std::size_t length) {
  // A length of 0 leaves no room even for the terminating zero.
  if (!buffer || length == 0) return false;
  char16_t version[1024];
  // The room is one less than the buffer, capped at the int range, and the final zero is written
  // anyway. Example: length 64 passes 63 and sets buffer[63] to zero.
  const int room = static_cast<int>(std::min<std::size_t>(length - 1, INT32_MAX));
  if (!capGetDriverDescriptionW(static_cast<UINT>(index), buffer, room, version, 1023)) return false;
  buffer[length - 1] = u'\0';
  return true;
}
