// The capture window behind the capture macros of VideoCapture.h.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/AviWriter.h"
#include "platform/media/CaptureClock.h"
#include "platform/media/CaptureDrivers.h"
#include "platform/gui/Window.h"
#include "platform/media/VideoCapture.h"
#include "platform/media/WaveInDevices.h"
#include "platform/win/File.h"
#include "platform/win/LastError.h"

namespace media {
namespace {

using Micros = CaptureClock::Micros;

constexpr DWORD kVersion = 0x010A0000;  // 1.10
// Largest width and height setVideoFormat accepts.
constexpr LONG kMaxFrameSide = 4096;

// Opens the capture file for the writer: the existing file (never through
// a symbolic link), or a new private one when it is missing.
win::File openCaptureFile(const std::u16string& path) { return win::File::open(path, win::File::Access::Update); }

// Raw bytes of a fixed-size record, used as a stream's strf format.
std::vector<BYTE> bytesOf(const void* record, std::size_t size) {
  const auto* bytes = static_cast<const BYTE*>(record);
  return std::vector<BYTE>(bytes, bytes + size);
}

// The sound the waveform input hears while a capture runs, in the
// capture's format.
void fillSound(std::uint64_t first, std::uint64_t count, const PCMWAVEFORMAT& format, BYTE* out) {
  // heard supplies one 16-bit value per sample. Each value is written once per channel, so a
  // format validAudioFormat accepts gets count × nBlockAlign bytes.
  std::vector<std::int16_t> heard(static_cast<std::size_t>(count));
  WaveInDevices::heard(first, heard.size(), format.nSamplesPerSec, heard.data());
  for (const std::int16_t value : heard) {
    for (int c = 0; c < format.nChannels; ++c) {
      // 8-bit PCM is unsigned: the high byte is offset by 128, so -32768 becomes 0 and 0 becomes
      // 128.
      if (format.wBitsPerSample == 8) {
        *out++ = static_cast<BYTE>((value >> 8) + 128);
      } else {
        std::memcpy(out, &value, 2);
        out += 2;
      }
    }
  }
}

bool validAudioFormat(const PCMWAVEFORMAT& f) {
  // The derived fields must agree with the rest: 2 channels of 16 bits at 44100 Hz need
  // nBlockAlign 4 and nAvgBytesPerSec 176400.
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 1000 &&
         f.nSamplesPerSec <= 192000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

class CaptureWindow {
 public:
  explicit CaptureWindow(HWND window) : window_(window) {
    // The starting sound format is 8-bit mono at 11025 Hz, one byte a sample.
    audioFormat_.nChannels = 1;
    audioFormat_.nSamplesPerSec = 11025;
    audioFormat_.nAvgBytesPerSec = 11025;
    audioFormat_.nBlockAlign = 1;
    audioFormat_.wBitsPerSample = 8;
  }
  // Stops a running capture first; endCapture joins the task unless it is the calling thread.
  ~CaptureWindow() { endCapture(); }

  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  CaptureWindowState snapshot();

 private:
  // Settings copied when a sequence starts; the running capture reads only this copy, never the
  // members guarded by mutex_.
  struct Capture {
    CAPTUREPARMS setup;
    BITMAPINFOHEADER video;
    PCMWAVEFORMAT audio;
    CaptureDriver driver;
  };

  BOOL connect(int index);
  BOOL setVideoFormat(const BITMAPINFOHEADER* format, WPARAM size);
  BOOL setCaptureFile(const char16_t* path);
  BOOL startSequence();
  void run(Capture capture, std::unique_ptr<AviWriter> writer);
  bool writeFrame(AviWriter& writer, const Capture& capture, std::uint64_t index, std::vector<BYTE>& frame);
  bool writeSound(AviWriter& writer, const Capture& capture, std::uint64_t from, std::uint64_t to);
  void endCapture();
  void status(int id, const char16_t* text);
  void error(int id, const char16_t* text);

  const HWND window_;
  std::mutex mutex_;  // guards everything below but the task and its flags
  LPARAM userData_ = 0;
  CAPSTATUSCALLBACKW statusCallback_ = nullptr;
  CAPERRORCALLBACKW errorCallback_ = nullptr;
  int driverIndex_ = -1;
  std::optional<CaptureDriver> driver_;
  BITMAPINFOHEADER videoFormat_;
  PCMWAVEFORMAT audioFormat_;
  CAPTUREPARMS setup_;
  std::u16string captureFile_;
  bool previewing_ = false;
  UINT previewRate_ = 0;
  bool errorShown_ = false;
  // Counts captures that reached the end of run, as reported by snapshot.
  int capturesFinished_ = 0;

  std::mutex taskMutex_;  // guards task_ against a start and a stop at once
  std::thread task_;
  std::atomic<bool> capturing_{false};
  std::atomic<bool> begun_{false};  // the running capture has reported its start
  std::atomic<bool> stop_{false};
  // Clock time, in microseconds, at which the last stop was asked for; run still takes frames due
  // up to it.
  std::atomic<std::int64_t> stopAt_{0};
};

// Maps each capture window handle to its object. findWindow hands out shared_ptr copies, so an
// object erased on WM_DESTROY lives until the message that erased it returns.
struct Registry {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<CaptureWindow>> windows;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::shared_ptr<CaptureWindow> findWindow(HWND window) {
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto found = r.windows.find(window);
  return found == r.windows.end() ? nullptr : found->second;
}

void CaptureWindow::status(int id, const char16_t* text) {
  // The callback is copied under the lock and called outside it, so it may send messages back to
  // this window, which take mutex_, without deadlocking.
  CAPSTATUSCALLBACKW callback = nullptr;
  {
    const std::lock_guard lock(mutex_);
    callback = statusCallback_;
  }
  if (callback) callback(window_, id, text);
}

void CaptureWindow::error(int id, const char16_t* text) {
  CAPERRORCALLBACKW callback = nullptr;
  {
    const std::lock_guard lock(mutex_);
    callback = errorCallback_;
    // A nonzero id marks an error as shown; the empty report with id 0 clears the mark.
    errorShown_ = id != 0;
  }
  if (callback) callback(window_, id, text);
}

BOOL CaptureWindow::connect(int index) {
  // Refused while a capture runs, without setting the last error.
  if (capturing_.load()) return 0;
  auto driver = CaptureDrivers::driver(index);
  // A missing index and a driver that refuses to open both give ENODEV.
  if (!driver || !driver->opens) {
    win::setLastError(ENODEV);
    return 0;
  }
  const std::lock_guard lock(mutex_);
  driverIndex_ = index;
  // Connecting resets the video format to the driver's starting one, with biSizeImage the stride
  // times the height.
  videoFormat_ = BITMAPINFOHEADER{};
  videoFormat_.biWidth = driver->width;
  videoFormat_.biHeight = driver->height;
  videoFormat_.biBitCount = driver->bitCount;
  videoFormat_.biSizeImage =
      static_cast<DWORD>(dibStride(driver->width, driver->bitCount) * static_cast<std::uint64_t>(driver->height));
  driver_ = std::move(driver);
  return 1;
}

// The driver takes bottom-up RGB of 24 or 32 bits in any size up to 4096
// pixels a side, with the image size a whole frame needs.
BOOL CaptureWindow::setVideoFormat(const BITMAPINFOHEADER* format, WPARAM size) {
  // The header is checked before the lock; with no driver connected, a format that passes is still
  // refused.
  if (!format || size < sizeof(BITMAPINFOHEADER) || capturing_.load()) return 0;
  const BITMAPINFOHEADER f = *format;
  if (f.biCompression != BI_RGB || (f.biBitCount != 24 && f.biBitCount != 32)) return 0;
  if (f.biWidth <= 0 || f.biHeight <= 0 || f.biWidth > kMaxFrameSide || f.biHeight > kMaxFrameSide) return 0;
  if (f.biSizeImage < dibStride(f.biWidth, f.biBitCount) * static_cast<std::uint64_t>(f.biHeight)) return 0;
  const std::lock_guard lock(mutex_);
  if (!driver_) return 0;
  videoFormat_ = f;
  // biSize is forced to the header size, whatever the caller put there.
  videoFormat_.biSize = sizeof(BITMAPINFOHEADER);
  return 1;
}

BOOL CaptureWindow::setCaptureFile(const char16_t* path) {
  if (!path || !*path || capturing_.load()) {
    win::setLastError(EINVAL);
    return 0;
  }
  // The file is opened here only to prove it can be; this handle is not kept, and startSequence
  // opens the file again.
  if (!openCaptureFile(path).isOpen()) return 0;
  const std::lock_guard lock(mutex_);
  captureFile_ = path;
  return 1;
}

BOOL CaptureWindow::startSequence() {
  // taskMutex_ keeps a concurrent endCapture from joining task_ while it is being replaced.
  const std::lock_guard taskLock(taskMutex_);
  if (capturing_.load()) return 0;
  // Joining here reaps the thread of a capture that ended on its own and that no endCapture has
  // joined.
  if (task_.joinable()) task_.join();  // the capture before, already ended
  Capture capture;
  std::u16string file;
  bool clearError = false;
  {
    const std::lock_guard lock(mutex_);
    if (!driver_ || captureFile_.empty()) {
      win::setLastError(driver_ ? EINVAL : ENODEV);
      return 0;
    }
    // Settings are copied under mutex_, so the capture runs on one consistent set.
    capture = Capture{setup_, videoFormat_, audioFormat_, *driver_};
    file = captureFile_;
    clearError = errorShown_;
  }
  // A new capture clears the error the window reported last.
  if (clearError) error(0, u"");
  win::File opened = openCaptureFile(file);
  if (!opened.isOpen()) {
    error(IDS_CAP_FILE_OPEN_ERROR, u"Cannot open the capture file");
    return 0;
  }
  auto writer = std::make_unique<AviWriter>(std::move(opened));
  // Flags are reset before run can read them. capturing_ turns true before the capture starts, so
  // the setters refuse changes from here on.
  stop_ = false;
  begun_ = false;
  capturing_ = true;
  // Without fYield the capture runs on the calling thread, and this call returns only after it has
  // ended.
  if (!capture.setup.fYield) {
    run(std::move(capture), std::move(writer));
    return 1;
  }
  try {
    task_ = std::thread([this, capture = std::move(capture), w = std::move(writer)]() mutable {
      run(std::move(capture), std::move(w));
    });
  } catch (const std::system_error& e) {
    // capturing_ is cleared so the next start is not refused, and the std::system_error code
    // becomes the last error.
    capturing_ = false;
    win::setLastError(static_cast<std::uint32_t>(e.code().value()));
    return 0;
  }
  // The task reports the start before this call returns, so whoever asked
  // for the capture sees it running from then on, and its end (however
  // soon it comes) only after.
  begun_.wait(false);
  return 1;
}

bool CaptureWindow::writeFrame(AviWriter& writer, const Capture& capture, std::uint64_t index,
                               std::vector<BYTE>& frame) {
  // Zeroed first, so a painter that leaves bytes untouched writes zeros rather than the previous
  // frame.
  std::fill(frame.begin(), frame.end(), BYTE{0});
  if (capture.driver.paint) {
    capture.driver.paint(index, capture.video, frame.data());
  } else {
    CaptureDrivers::paintSynthetic(index, capture.video, frame.data());
  }
  // Video is always stream 0, each frame one key-frame chunk of one sample.
  return writer.writeChunk(0, frame.data(), static_cast<std::uint32_t>(frame.size()), AVIIF_KEYFRAME, 1);
}

// The sound of the samples from `from` up to `to`, in chunks of at most a
// second.
bool CaptureWindow::writeSound(AviWriter& writer, const Capture& capture, std::uint64_t from, std::uint64_t to) {
  std::vector<BYTE> block;
  while (from < to) {
    // At most one second of samples per chunk: at 11025 Hz with 40 ms frames, each frame's 441
    // samples make one chunk.
    const std::uint64_t n = std::min<std::uint64_t>(to - from, capture.audio.nSamplesPerSec);
    block.resize(static_cast<std::size_t>(n * capture.audio.nBlockAlign));
    fillSound(from, n, capture.audio, block.data());
    if (!writer.writeChunk(1, block.data(), static_cast<std::uint32_t>(block.size()), AVIIF_KEYFRAME,
                           static_cast<std::uint32_t>(n)))
      return false;
    from += n;
  }
  return true;
}

void CaptureWindow::run(Capture capture, std::unique_ptr<AviWriter> writer) {
  // A zero frame period becomes 1 µs so that due times advance.
  const std::uint64_t period = std::max<DWORD>(1, capture.setup.dwRequestMicroSecPerFrame);
  AVIStreamHeader video;
  video.fccType = streamtypeVIDEO;
  video.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
  // Rate over scale gives frames a second: 1000000 / 66667 is about 15.
  video.dwScale = static_cast<DWORD>(period);
  video.dwRate = 1000000;
  video.rcFrame.right = static_cast<std::int16_t>(capture.video.biWidth);
  video.rcFrame.bottom = static_cast<std::int16_t>(capture.video.biHeight);
  writer->addStream(video, u"Video");
  writer->setFormat(0, bytesOf(&capture.video, sizeof capture.video));
  const bool sound = capture.setup.fCaptureAudio != 0;
  if (sound) {
    AVIStreamHeader audio;
    audio.fccType = streamtypeAUDIO;
    // With block align as scale and bytes a second as rate, rate over scale is the samples a
    // second, 11025 for 8-bit mono at 11025 Hz. The sample size of block align lets one chunk hold
    // many samples.
    audio.dwScale = capture.audio.nBlockAlign;
    audio.dwRate = capture.audio.nAvgBytesPerSec;
    audio.dwSampleSize = capture.audio.nBlockAlign;
    writer->addStream(audio, u"Audio");
    writer->setFormat(1, bytesOf(&capture.audio, sizeof capture.audio));
  }
  // The capture's time starts before its start is reported, so a test that
  // waits for the report and then moves the clock moves the capture too.
  const Micros start = CaptureClock::now();
  status(IDS_CAP_BEGIN, u"Capture Start");
  // begun_ releases startSequence's wait; the status callback runs first, so the caller's start
  // returns only after the report.
  begun_ = true;
  begun_.notify_all();

  // wTimeLimit is in seconds; 0 means no limit.
  const std::uint64_t limit = capture.setup.fLimitEnabled ? std::uint64_t{capture.setup.wTimeLimit} * 1000000 : 0;
  std::vector<BYTE> frame(capture.video.biSizeImage);
  std::uint64_t soundDone = 0;
  bool failed = false;
  for (std::uint64_t i = 0; !failed; ++i) {
    const std::uint64_t due = i * period;
    // The loop ends when the next frame's due time reaches the limit, after waiting out the limit
    // itself. A 2-second limit with 500000 µs frames takes the frames due at 0, 0.5, 1 and 1.5 s,
    // then waits until 2 s.
    if (limit && due >= limit) {
      CaptureClock::waitUntil(start + Micros(limit), stop_);
      break;
    }
    // A stop takes effect at the moment it was asked for: frames due up to
    // that moment are still taken, however late this task gets to them.
    if (!CaptureClock::waitUntil(start + Micros(due), stop_) &&
        (start + Micros(due)).count() > stopAt_.load())
      break;
    failed = !writeFrame(*writer, capture, i, frame);
    // Sound is written up to the end of this frame's period, computed from the start each time so
    // that rounding never accumulates: 40000 µs frames at 11025 Hz give 441, 882, 1323 samples.
    const std::uint64_t soundDue = (i + 1) * period * capture.audio.nSamplesPerSec / 1000000;
    if (sound && !failed) failed = !writeSound(*writer, capture, soundDone, soundDue);
    soundDone = soundDue;
  }
  // finish runs even after a failed chunk, so the chunks already written get a header and an
  // index.
  const bool finished = writer->finish();
  if (failed || !finished) error(IDS_CAP_WRITEERROR, u"Error writing the capture file");
  {
    const std::lock_guard lock(mutex_);
    // The count rises before capturing_ clears, so a caller that sees the capture over also sees
    // it counted.
    ++capturesFinished_;
  }
  capturing_ = false;
  status(IDS_CAP_END, u"Capture End");
}

// Asks the capture to stop and waits until it has reported its end, unless
// the capture task itself asks (from a callback).
void CaptureWindow::endCapture() {
  const std::lock_guard taskLock(taskMutex_);
  // The stop time is stored before stop_ is set, so run never sees stop_ without its matching
  // stopAt_.
  stopAt_ = CaptureClock::now().count();
  stop_ = true;
  // wake makes waitUntil recheck stop_ at once, in manual time too.
  CaptureClock::wake();
  // A task calling this from a callback cannot join itself; its loop sees stop_ at the next wait
  // instead.
  if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
}

LRESULT CaptureWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CAP_GET_USER_DATA: {
      const std::lock_guard lock(mutex_);
      return userData_;
    }
    case WM_CAP_SET_USER_DATA: {
      const std::lock_guard lock(mutex_);
      userData_ = lParam;
      return 1;
    }
    case WM_CAP_SET_CALLBACK_STATUSW: {
      const std::lock_guard lock(mutex_);
      statusCallback_ = reinterpret_cast<CAPSTATUSCALLBACKW>(lParam);
      return 1;
    }
    case WM_CAP_SET_CALLBACK_ERRORW: {
      const std::lock_guard lock(mutex_);
      errorCallback_ = reinterpret_cast<CAPERRORCALLBACKW>(lParam);
      return 1;
    }
    case WM_CAP_DRIVER_CONNECT:
      return connect(static_cast<int>(wParam));
    case WM_CAP_DRIVER_DISCONNECT: {
      // A running capture is stopped before the driver goes; the result says whether a driver was
      // connected.
      if (capturing_.load()) endCapture();
      const std::lock_guard lock(mutex_);
      const bool was = driver_.has_value();
      driver_.reset();
      driverIndex_ = -1;
      previewing_ = false;
      return was;
    }
    case WM_CAP_GET_SEQUENCE_SETUP: {
      // The size in wParam must match exactly.
      if (wParam != sizeof(CAPTUREPARMS) || !lParam) return 0;
      const std::lock_guard lock(mutex_);
      *reinterpret_cast<CAPTUREPARMS*>(lParam) = setup_;
      return 1;
    }
    case WM_CAP_SET_SEQUENCE_SETUP: {
      if (wParam != sizeof(CAPTUREPARMS) || !lParam || capturing_.load()) {
        win::setLastError(EINVAL);
        return 0;
      }
      const CAPTUREPARMS& wanted = *reinterpret_cast<const CAPTUREPARMS*>(lParam);
      // Drop percentages over 100, a zero frame period and an enabled limit of 0 seconds are
      // refused.
      if (wanted.wPercentDropForError > 100 || wanted.dwRequestMicroSecPerFrame == 0 ||
          (wanted.fLimitEnabled && wanted.wTimeLimit == 0)) {
        win::setLastError(EINVAL);
        return 0;
      }
      const std::lock_guard lock(mutex_);
      setup_ = wanted;
      return 1;
    }
    case WM_CAP_GET_VIDEOFORMAT: {
      const std::lock_guard lock(mutex_);
      if (!driver_) return 0;
      BITMAPINFO info{};
      info.bmiHeader = videoFormat_;
      // Copies at most wParam bytes and returns the full BITMAPINFO size, so a call with no buffer
      // learns the size it needs.
      if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &info, std::min<std::size_t>(wParam, sizeof info));
      return sizeof info;
    }
    case WM_CAP_SET_VIDEOFORMAT:
      return setVideoFormat(reinterpret_cast<const BITMAPINFOHEADER*>(lParam), wParam);
    case WM_CAP_SET_AUDIOFORMAT: {
      if (wParam < sizeof(PCMWAVEFORMAT) || !lParam || capturing_.load()) return 0;
      PCMWAVEFORMAT format;
      // The format is copied out before checking, so the checks and the stored value see the same
      // bytes.
      std::memcpy(&format, reinterpret_cast<const void*>(lParam), sizeof format);
      if (!validAudioFormat(format)) return 0;
      const std::lock_guard lock(mutex_);
      audioFormat_ = format;
      return 1;
    }
    case WM_CAP_GET_AUDIOFORMAT: {
      const std::lock_guard lock(mutex_);
      // As for the video format, the copy may be partial and the full size is returned; no driver
      // is needed here.
      if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &audioFormat_, std::min<std::size_t>(wParam, sizeof audioFormat_));
      return sizeof audioFormat_;
    }
    case WM_CAP_FILE_SET_CAPTURE_FILEW:
      return setCaptureFile(reinterpret_cast<const char16_t*>(lParam));
    case WM_CAP_SET_PREVIEWRATE: {
      const std::lock_guard lock(mutex_);
      previewRate_ = static_cast<UINT>(wParam);
      return 1;
    }
    case WM_CAP_SET_PREVIEW: {
      const std::lock_guard lock(mutex_);
      if (!driver_) return 0;
      // Preview only records the flag and the rate, and it is refused with no driver connected.
      previewing_ = wParam != 0;
      return 1;
    }
    case WM_CAP_SEQUENCE:
      return startSequence();
    case WM_CAP_STOP:
      endCapture();
      return 1;
    // Stops the capture and drops the window from the registry; the procedure's shared_ptr keeps
    // the object alive until this call returns.
    case win::WM_DESTROY: {
      endCapture();
      auto& r = registry();
      const std::lock_guard lock(r.mutex);
      r.windows.erase(window_);
      return 0;
    }
    default:
      // Messages this window does not handle go to the default procedure.
      return win::DefWindowProcW(window_, message, wParam, lParam);
  }
}

CaptureWindowState CaptureWindow::snapshot() {
  // One lock gives a consistent copy; capturing_ is read alongside it, though mutex_ does not
  // guard it.
  const std::lock_guard lock(mutex_);
  CaptureWindowState s;
  s.driver = driverIndex_;
  s.previewing = previewing_;
  s.previewRate = previewRate_;
  s.capturing = capturing_.load();
  s.setup = setup_;
  s.videoFormat = videoFormat_;
  s.audioFormat = audioFormat_;
  s.captureFile = captureFile_;
  s.hasStatusCallback = statusCallback_ != nullptr;
  s.hasErrorCallback = errorCallback_ != nullptr;
  s.capturesFinished = capturesFinished_;
  return s;
}

void copyText(const std::u16string& text, char16_t* buffer, int length) {
  // A null buffer or a length of 0 or less leaves the buffer alone. Otherwise the text is cut to
  // length - 1 units and always terminated: length 4 and "Synthetic" give "Syn".
  if (!buffer || length <= 0) return;
  const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = u'\0';
}

}  // namespace

HWND capCreateCaptureWindowW(const char16_t* title, DWORD style, int x, int y, int width, int height, HWND parent,
                             int) {
  win::WindowTable::Spec spec;
  spec.parent = parent;
  spec.className = u"ClsCapWin";
  spec.text = title ? title : u"";
  spec.style = static_cast<LONG>(style);
  spec.screenRect = win::RECT{x, y, x + width, y + height};
  // The procedure finds the window's object by handle, made just below.
  spec.proc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // Messages sent before the object is registered, or after WM_DESTROY removed it, get 0.
    const auto object = findWindow(window);
    return object ? object->handle(message, wParam, lParam) : 0;
  };
  const HWND window = win::CreateWindowW(std::move(spec));
  if (!window) {
    win::setLastError(win::ERROR_INVALID_HANDLE);
    return 0;
  }
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  // The object is made only after the window exists, and it is registered under the registry lock.
  r.windows[window] = std::make_shared<CaptureWindow>(window);
  return window;
}

BOOL capGetDriverDescriptionW(UINT index, char16_t* name, int nameLength, char16_t* version, int versionLength) {
  const auto driver = CaptureDrivers::driver(static_cast<int>(index));
  // An index with no installed driver gives 0 and leaves both buffers untouched.
  if (!driver) return 0;
  copyText(driver->name, name, nameLength);
  copyText(driver->version, version, versionLength);
  return 1;
}

namespace {
// The version VideoForWindowsVersion reports; setVideoForWindowsVersion replaces it.
std::atomic<DWORD> gVersion{kVersion};
}

DWORD VideoForWindowsVersion() { return gVersion.load(); }

void setVideoForWindowsVersion(DWORD version) { gVersion = version; }

LRESULT capSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A handle that is not a window gives 0 without sending.
  if (!win::IsWindow(window)) return 0;
  return win::SendMessageW(window, message, wParam, lParam);
}

bool captureWindowState(HWND window, CaptureWindowState* out) {
  const auto object = findWindow(window);
  // False for a window that is not a capture window, or for a null out.
  if (!object || !out) return false;
  *out = object->snapshot();
  return true;
}

std::vector<HWND> captureWindows() {
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  std::vector<HWND> windows;
  // Handles come out in the map's key order.
  for (const auto& [window, object] : r.windows) windows.push_back(window);
  return windows;
}

}  // namespace media
