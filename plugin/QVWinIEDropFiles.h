#pragma once
// File drop onto the page: the OLE drop target registered on the browser
// window that shows the page, and the window-event observer that owns it
// and also catches the older WM_DROPFILES message.  Every report goes to the
// root object's QVAcceptDropFile interface, which turns it into page events
// and upload items.

#include <memory>

#include "platform/fb/PluginEvents.h"
#include "platform/fb/PluginWindow.h"
#include "platform/win/DropFiles.h"
#include "platform/win/Ole.h"
#include "plugin/QVAcceptDropFile.h"

class QVWinIEDropFiles : public win::IDropTarget {
 public:
  QVWinIEDropFiles() = default;
  // Revokes the target from its window, when it has one.
  ~QVWinIEDropFiles() override;
  QVWinIEDropFiles(const QVWinIEDropFiles&) = delete;
  QVWinIEDropFiles& operator=(const QVWinIEDropFiles&) = delete;

  // While not accepting, a drag is refused with E_INVALIDARG and
  // DROPEFFECT_NONE.  The data object is looked at only by Drop.
  win::HRESULT DragEnter(win::IDataObject* data, win::DWORD keyState, win::POINTL point,
                         win::DWORD* effect) override;
  win::HRESULT DragOver(win::DWORD keyState, win::POINTL point, win::DWORD* effect) override;
  win::HRESULT DragLeave() override;
  win::HRESULT Drop(win::IDataObject* data, win::DWORD keyState, win::POINTL point, win::DWORD* effect) override;

  // Reports the list's paths to the sink as one drop; false for a null or
  // empty list or when there is no sink.  Folders are reported like files.
  bool handleDrop(win::HDROP drop);

  bool accept = false;
  win::HWND window = 0;
  QVAcceptDropFile* sink = nullptr;  // the root object, kept alive by the plug-in
};

class QVWinIEDropFilesEventProxy : public FB::PluginEventSink,
                                   public std::enable_shared_from_this<QVWinIEDropFilesEventProxy> {
 public:
  ~QVWinIEDropFilesEventProxy() override;

  bool HandleEvent(FB::PluginEvent* event, FB::PluginEventSource* source) override;
  virtual bool onWindowsEvent(FB::WindowsEvent* event, FB::PluginWindow* window);
  virtual bool onWindowAttached(FB::AttachedEvent* event, FB::PluginWindowWin* window);

  // Finds the window that shows the page and makes the drop target for
  // it, once.  Without a plug-in window handle, or when no such window is
  // found, nothing is made and a later call searches again.
  void attachDropTarget(QVAcceptDropFile* sink, FB::PluginWindow* window);

  const std::shared_ptr<QVWinIEDropFiles>& dropTarget() const { return dropTarget_; }

 private:
  std::shared_ptr<QVWinIEDropFiles> dropTarget_;
};
