#include <string>
#include <utility>

#include "modules/capture/CEditToolBarDlg.h"
#include "modules/capture/CWinCapture.h"
#include "modules/capture/ImageOutput.h"
#include "platform/base/utf.h"
#include "platform/gui/ClipboardImages.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/GdiPlus.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FilesA.h"
#include "platform/win/LastError.h"

namespace snapdeck {

using namespace win;

namespace {

// The module's string table entries used here.
constexpr char kSizeLabelText[] = "    图片大小：";            // 105
constexpr char16_t kFilterFormat[] = u"%s 文件|*.%s||";         // 101
constexpr char16_t kSaveFailedText[] = u"保存图片失败！出错原因：\n";  // 104
constexpr char16_t kErrorCaption[] = u"错误";                  // 103

// Removes and dispatches every waiting message; a quit is put back for the
// loop that owns it.
void pumpWaitingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::u16string filterFor(const std::u16string& format) {
  std::u16string filter;
  // "%s 文件|*.%s||" with the name twice, every "|" a zero.
  std::u16string_view pattern(kFilterFormat);
  int substitution = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && substitution < 2) {
      filter += format;
      ++substitution;
      ++i;
    } else {
      filter += pattern[i] == u'|' ? u'\0' : pattern[i];
    }
  }
  return filter;
}

}  // namespace

bool CWinCapture::GrabSelection() {
  const int width = selection.right - selection.left;
  const int height = selection.bottom - selection.top;
  if (IsRectEmpty(&selection)) {
    if (grabbed) DeleteObject(asObject(std::exchange(grabbed, nullptr)));
    return false;
  }
  // A bitmap of the same size is grabbed into again (a finish after the
  // grab of the edit phase's start): a screen-sized one costs more to make
  // than to fill.
  BITMAP held{};
  if (grabbed && (GetObjectA(asObject(grabbed), sizeof held, &held) != sizeof held || held.bmWidth != width ||
                  held.bmHeight != height)) {
    DeleteObject(asObject(std::exchange(grabbed, nullptr)));
  }
  RECT bar{};
  const bool hasBar = toolbar && toolbar->hwnd();
  if (hasBar) {
    // Off the screen and hidden, then let the overlay repaint where it was.
    GetWindowRect(toolbar->hwnd(), &bar);
    SetWindowPos(toolbar->hwnd(), 0, bar.left - bar.right - 10, bar.top - bar.bottom - 10, bar.left - bar.right,
                 bar.top - bar.bottom, SWP_NOZORDER | SWP_HIDEWINDOW);
    pumpWaitingMessages();
  }
  {
    // The grab on entering the edit phase, before any toolbar, is taken
    // from the frozen picture: the screen then still shows the hover
    // outline and its size label over the selection, which must not end up
    // in the image.  Later grabs read the screen, annotations included.
    const WindowDC screen(0);
    const HDC source = hasBar ? screen.get() : frozenDc;
    const UniqueDC memory(CreateCompatibleDC(screen.get()));
    if (!grabbed) grabbed = CreateCompatibleBitmap(screen.get(), width, height);
    if (grabbed && memory) {
      const SelectGuard select(memory.get(), grabbed);
      BitBlt(memory.get(), 0, 0, width, height, source, selection.left, selection.top, SRCCOPY);
    }
  }
  if (hasBar) {
    SetWindowPos(toolbar->hwnd(), 0, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
  }
  return grabbed != nullptr;
}

bool CWinCapture::SaveToTempFile(bool grab) {
  if (!toolbar || (grab && !GrabSelection()) || !grabbed) return false;
  const Gdiplus::ImageCodecInfo* encoder = toolbar->selectedEncoder();
  if (!encoder) return false;
  std::string name;
  const bool written = WriteImageFile(grabbed, *encoder, &name);
  if (written) {
    // The previous image goes only once its successor is on disk.
    if (!imagePath.empty()) DeleteFileA(imagePath.c_str());
    imagePath = name;
    mimeType = EncoderMimeType(*encoder);
  }
  ShowImageSize(written);
  return written;
}

void CWinCapture::ShowImageSize(bool withBytes) {
  BITMAP info;
  GetObjectA(asObject(grabbed), sizeof info, &info);
  char size[64];
  std::snprintf(size, sizeof size, withBytes ? "(%d,%d) ~ " : "(%d,%d)", static_cast<int>(info.bmWidth),
                static_cast<int>(info.bmHeight));
  std::string label = std::string(kSizeLabelText) + size;
  if (withBytes) FormatByteSize(static_cast<std::uint32_t>(GetAllowedFileSize(imagePath, true)), label);
  toolbar->SetSizeLabel(label);
}

void CWinCapture::SaveAs() {
  if (!SaveToTempFile(true)) return;
  const std::u16string format = toolbar->selectedFormatName();
  const std::u16string filter = filterFor(format);
  char16_t chosen[MAX_PATH] = {};
  OPENFILENAMEW dialog;
  dialog.hwndOwner = hwnd();
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = chosen;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = format.empty() ? nullptr : format.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING;
  if (!GetSaveFileNameW(&dialog)) return;
  const std::string target = base::tryWideToUtf8(chosen).value_or("");
  if (!target.empty() && CopyFileA(imagePath.c_str(), target.c_str(), 0)) return;
  if (target.empty()) setLastError(EINVAL);
  const std::u16string reason = base::tryUtf8ToWide(systemErrorText(lastError()).value_or("")).value_or(u"");
  const std::u16string text = std::u16string(kSaveFailedText) + reason;
  MessageBoxW(hwnd(), text.c_str(), kErrorCaption, MB_ICONEXCLAMATION);
}

void CWinCapture::CopyToClipboard() {
  if (!GrabSelection()) return;
  const ClipboardGuard clipboard(hwnd());
  if (!clipboard.ok()) return;
  EmptyClipboard();
  // The clipboard owns the bitmap from here; the next grab makes a new one.
  if (SetClipboardBitmap(grabbed)) grabbed = nullptr;
}

}  // namespace snapdeck
