/*
 * Runs one capture session and hands its result to the caller. RunCaptureSession remembers the
 * active and foreground windows and, unless the flags skip it, shows the tips dialog, which also
 * minimises them. It then pauses so the screen can repaint and runs the overlay in a message loop
 * of its own, with the shared busy flag set around it. A finished overlay leaves its image path
 * and MIME type in outputPath and contentType, and the remembered windows are shown again.
 * CopyCapturePath copies that path out; the two wrappers fill it first, by a capture or from the
 * clipboard.
 */
#include "modules/capture/CQVCaptureImp.h"

#include <cstring>

#include "modules/capture/CTipsDlg.h"
#include "modules/capture/CWinCapture.h"
#include "modules/capture/CaptureTypes.h"
#include "modules/capture/ImageOutput.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"

namespace snapdeck {
namespace {

using namespace win;

// Milliseconds slept before the queued messages are pumped.
constexpr DWORD kRepaintPause = 400;

// Keeps a window's placement from construction time, so restore can show it again with the show
// state it had then; a null handle makes both methods do nothing.
struct Remembered {
  HWND window = 0;
  // Filled only when the handle is non-null, and read only behind that same check.
  WINDOWPLACEMENT placement;

  explicit Remembered(HWND w) : window(w) {
    if (window) GetWindowPlacement(window, &placement);
  }
  void minimise() const {
    if (window) ShowWindow(window, SW_MINIMIZE);
  }
  void restore() const {
    // IsWindow is checked because the window may have been destroyed while the session ran.
    if (window && IsWindow(window)) ShowWindow(window, static_cast<int>(placement.showCmd));
  }
};

// Shows the topmost tips dialog and only then minimises both windows, so with the dialog skipped
// nothing is minimised. If the dialog cannot be created, the result is None.
CaptureMode askToStart(const Remembered& active, const Remembered& foreground) {
  CTipsDlg tips;
  if (!tips.Create()) return CaptureMode::None;
  SetWindowLongW(tips.hwnd(), GWL_EXSTYLE, GetWindowLongW(tips.hwnd(), GWL_EXSTYLE) | WS_EX_TOPMOST);
  ShowWindow(tips.hwnd(), SW_SHOW);
  BringWindowToTop(tips.hwnd());
  active.minimise();
  foreground.minimise();
  MSG message;
  // GetMessageW returns 0 on the quit message that CTipsDlg::End posts; IsDialogMessageW gives the
  // dialog its keyboard handling, such as Esc becoming IDCANCEL.
  while (GetMessageW(&message, 0, 0, 0)) {
    if (!IsDialogMessageW(tips.hwnd(), &message)) DispatchMessageW(&message);
  }
  // Start (answer 1) is the only way to WindowOrRegion; cancel or closing gives None.
  return tips.answer == 1 ? CaptureMode::WindowOrRegion : CaptureMode::None;
}

// Lets the screen repaint without the dialog before it is frozen; the
// dialog's quit message goes with the rest.
void pauseAndPump() {
  Sleep(kRepaintPause);
  MSG message;
  while (PeekMessageW(&message, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The thread's loop in the module's map for one overlay; a loop that was
// there before (a host's own) comes back afterwards.
class LoopRegistration {
 public:
  // Takes the current loop out of the map before adding its own, so the map holds one loop at a
  // time.
  explicit LoopRegistration(MessageLoop* loop) : previous_(AppModule::getMessageLoop()) {
    if (previous_) AppModule::removeMessageLoop();
    AppModule::addMessageLoop(loop);
  }
  // Undoes the constructor in reverse order: removes this overlay's loop, then puts the earlier
  // loop back.
  ~LoopRegistration() {
    AppModule::removeMessageLoop();
    if (previous_) AppModule::addMessageLoop(previous_);
  }
  LoopRegistration(const LoopRegistration&) = delete;
  LoopRegistration& operator=(const LoopRegistration&) = delete;

 private:
  MessageLoop* previous_;
};

}  // namespace

// outputPath is cleared first, so a cancelled or failed session leaves no path; contentType is not
// cleared.
void CQVCaptureImp::RunCaptureSession(int flags) {
  outputPath.clear();
  const Remembered active(GetActiveWindow());
  const Remembered foreground(GetForegroundWindow());
  // With NoTipsDialog the mode is WindowOrRegion straight away, and no dialog is shown.
  CaptureMode mode = (flags & CaptureFlags::NoTipsDialog) ? CaptureMode::WindowOrRegion : CaptureMode::None;
  if (mode == CaptureMode::None) mode = askToStart(active, foreground);
  // Runs even after a cancel; it also clears the quit message that the dialog left in the queue.
  pauseAndPump();
  // The busy flag stays set for the whole overlay run, and for a cancelled session too.
  systemHelper.SetCapturing(1);
  if (mode == CaptureMode::WindowOrRegion) {
    MessageLoop loop;
    // Registered before the overlay is created, because CWinCapture::OnInitDialog looks up this
    // loop to add itself as message filter and idle handler.
    auto registration = std::make_unique<LoopRegistration>(&loop);
    auto overlay = std::make_unique<CWinCapture>();
    overlay->mode = mode;
    if (overlay->Create()) {
      ShowWindow(overlay->hwnd(), SW_SHOW);
      // Returns once EndCapture posts its quit message.
      loop.run();
    }
    // Only a Finished result replaces path and type; a cancel keeps the cleared path.
    if (overlay->result == CaptureResult::Finished) {
      outputPath = overlay->imagePath;
      contentType = overlay->mimeType;
    }
    // The earlier loop is back in the map before the overlay object is destroyed, and both happen
    // before the busy flag is cleared.
    registration.reset();
    overlay.reset();
  }
  systemHelper.SetCapturing(0);
  // Windows are restored after the busy flag is cleared, and only those that still exist.
  active.restore();
  foreground.restore();
}

// Copies the terminating zero as well. For a 10-byte path, needed is 11: a size of 11 copies 11
// bytes and returns 11, while a size of 10 returns 0.
int CQVCaptureImp::CopyCapturePath(char* buffer, int size) const {
  if (outputPath.empty() || !buffer || size <= 0) return 0;
  const std::size_t needed = outputPath.size() + 1;
  if (needed > static_cast<std::size_t>(size)) return 0;
  std::memcpy(buffer, outputPath.c_str(), needed);
  return static_cast<int>(needed);
}

int CQVCaptureImp::RunCaptureAndCopyPath(int flags, char* buffer, int size) {
  RunCaptureSession(flags);
  return CopyCapturePath(buffer, size);
}

// When the import fails, 0 is returned and the caller's buffer is not written.
int CQVCaptureImp::ImportClipboardAndCopyPath(char* buffer, int size) {
  if (!ImportClipboardImage(outputPath, contentType)) return 0;
  return CopyCapturePath(buffer, size);
}

}  // namespace snapdeck
