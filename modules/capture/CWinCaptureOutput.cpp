#include <string>
#include <utility>

#include "modules/capture/CEditToolBarDlg.h"
#include "modules/capture/CWinCapture.h"
#include "modules/capture/ImageOutput.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/GdiPlus.h"
#include "platform/gui/MessageQueue.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Window.h"
#include "platform/win/FilesA.h"

namespace snapdeck {

using namespace win;

bool CWinCapture::GrabSelection() {
  if (grabbed) DeleteObject(asObject(std::exchange(grabbed, nullptr)));
  if (IsRectEmpty(&selection)) return false;
  RECT bar{};
  const bool hasBar = toolbar && toolbar->hwnd();
  if (hasBar) {
    GetWindowRect(toolbar->hwnd(), &bar);
    SetWindowPos(toolbar->hwnd(), 0, bar.left - bar.right - 10, bar.top - bar.bottom - 10, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  const HDC screen = GetWindowDC(0);
  const HDC memory = CreateCompatibleDC(screen);
  const int width = selection.right - selection.left;
  const int height = selection.bottom - selection.top;
  grabbed = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, asObject(grabbed));
  BitBlt(memory, 0, 0, width, height, screen, selection.left, selection.top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(0, screen);
  if (hasBar) {
    SetWindowPos(toolbar->hwnd(), 0, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
  }
  return grabbed != nullptr;
}

void CWinCapture::SaveToTempFile(bool grab) {
  if (!toolbar || (grab && !GrabSelection())) return;
  const HWND list = GetDlgItem(toolbar->hwnd(), CEditToolBarDlg::kFormatList);
  const LRESULT chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (chosen < 0) return;
  const auto index = static_cast<std::size_t>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
  if (index >= toolbar->encoders.size()) return;
  const auto& encoder = toolbar->encoders[index];
  std::string name;
  if (!WriteImageFile(grabbed, encoder, &name)) return;
  if (!imagePath.empty()) DeleteFileA(imagePath.c_str());
  imagePath = name;
  mimeType = std::string(encoder.MimeType.begin(), encoder.MimeType.end());
}

void CWinCapture::SaveAs() { SaveToTempFile(true); }

void CWinCapture::CopyToClipboard() {}

}  // namespace snapdeck
