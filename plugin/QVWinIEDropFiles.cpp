/*
 * Handles file drops onto the page along two routes. The proxy observes the plug-in window. It
 * searches below that window, or below its parent, for the window showing the page, makes one
 * QVWinIEDropFiles for it and then also takes WM_DROPFILES messages. The OLE callbacks refuse
 * every drag while accept is false and otherwise report enter, move, leave and drop to the sink.
 * Both routes end in handleDrop, which sends clearDropFiles, one addDropFile per path and then
 * onDropFiles.
 */
#include "plugin/QVWinIEDropFiles.h"

#include <string>
#include <vector>

#include "platform/fb/PluginCore.h"
#include "platform/win/Clipboard.h"
#include "platform/win/WindowTable.h"
#include "plugin/QVPlugin.h"

namespace {

// The buffer size, in UTF-16 units, used for each dropped path.
constexpr win::UINT kNameUnits = 0x10000;
constexpr int kClassNameUnits = 100;
constexpr std::u16string_view kIEServerClass = u"Internet Explorer_Server";

// An HRESULT reports failure through its sign bit, so every failure code is negative.
bool failed(win::HRESULT result) { return result < 0; }

// effect may be null; the return code still reports the refusal.
win::HRESULT refuse(win::DWORD* effect) {
  if (effect) *effect = win::DROPEFFECT_NONE;
  return win::E_INVALIDARG;
}

win::HRESULT acceptCopy(win::DWORD* effect) {
  if (effect) *effect = win::DROPEFFECT_COPY;
  return win::S_OK;
}

// The state of one search for the window that shows the page.
struct WindowSearch {
  win::HWND start = 0;
  bool npapi = false;
  win::HWND found = 0;
};

bool ownedHere(win::HWND window) {
  // GetWindowThreadProcessId returns the creating thread and fills in the process.
  win::DWORD process = 0;
  const win::DWORD thread = win::GetWindowThreadProcessId(window, &process);
  // Only windows made by this thread of this process count, so the search never picks another
  // thread's or process's window.
  return thread == win::GetCurrentThreadId() && process == win::GetCurrentProcessId();
}

bool hasIEServerClass(win::HWND window) {
  char16_t name[kClassNameUnits] = {};
  // GetClassNameW returns 0 on failure, which gives an empty view that never matches.
  const int length = win::GetClassNameW(window, name, kClassNameUnits);
  return std::u16string_view(name, static_cast<std::size_t>(length)) == kIEServerClass;
}

// Under NPAPI the page is shown by a grandchild of the plug-in's window, and
// the last one wins; elsewhere by the first window of the IE server class.
win::BOOL findIEServerWindowProc(win::HWND window, win::LPARAM data) {
  // EnumChildWindows continues while this returns 1 and stops at 0.
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  if (!ownedHere(window)) return 1;
  if (search.npapi) {
    // Every match overwrites found, so the last grandchild enumerated is kept.
    if (win::GetParent(win::GetParent(window)) == search.start) search.found = window;
    return 1;
  }
  if (!hasIEServerClass(window)) return 1;
  search.found = window;
  return 0;
}

}  // namespace

QVWinIEDropFiles::~QVWinIEDropFiles() {
  // window is only nonzero once attachDropTarget has found the page window.
  if (window) win::RevokeDragDrop(window);
}

win::HRESULT QVWinIEDropFiles::DragEnter(win::IDataObject*, win::DWORD, win::POINTL, win::DWORD* effect) {
  if (!accept) return refuse(effect);
  // onDropIn is sent only while accepting; a refused drag reports nothing.
  if (sink) sink->onDropIn();
  return acceptCopy(effect);
}

win::HRESULT QVWinIEDropFiles::DragOver(win::DWORD, win::POINTL point, win::DWORD* effect) {
  if (!accept) return refuse(effect);
  if (sink && window) {
    // OLE gives screen coordinates; they are converted to the page window's client area before
    // reporting.
    win::POINT client = point;
    win::ScreenToClient(window, &client);
    sink->onDropMove(client.x, client.y);
  }
  return acceptCopy(effect);
}

win::HRESULT QVWinIEDropFiles::DragLeave() {
  // onDropOut is sent whether or not the drag was accepted, so it can arrive without an onDropIn.
  if (sink) sink->onDropOut();
  return win::S_OK;
}

win::HRESULT QVWinIEDropFiles::Drop(win::IDataObject* data, win::DWORD, win::POINTL, win::DWORD* effect) {
  if (!accept) return refuse(effect);
  // Asks only for a CF_HDROP list in global memory, for every aspect index.
  const win::FORMATETC format{win::CF_HDROP, nullptr, win::DVASPECT_CONTENT, -1, win::TYMED_HGLOBAL};
  win::STGMEDIUM medium;
  bool handled = false;
  if (data && !failed(data->GetData(format, &medium))) {
    // The list is read only from plain global memory with no release object; the medium is still
    // released after any successful GetData.
    if (medium.tymed == win::TYMED_HGLOBAL && !medium.pUnkForRelease && medium.hGlobal) {
      const auto* list = static_cast<win::HDROP>(win::GlobalLock(medium.hGlobal));
      handled = handleDrop(list);
      win::GlobalUnlock(medium.hGlobal);
    }
    win::ReleaseStgMedium(&medium);
  }
  return handled ? acceptCopy(effect) : refuse(effect);
}

bool QVWinIEDropFiles::handleDrop(win::HDROP drop) {
  if (!drop) return false;
  const win::UINT count = win::DragQueryFileW(drop, win::kDragQueryCount, nullptr, 0);
  if (count == 0 || !sink) return false;
  // The sink's list is cleared first, so each drop reports only its own paths.
  sink->clearDropFiles();
  std::vector<char16_t> name(kNameUnits);
  for (win::UINT i = 0; i < count; ++i) {
    // The returned length excludes the terminating null; a zero length is skipped.
    const win::UINT length = win::DragQueryFileW(drop, i, name.data(), kNameUnits);
    if (length != 0) sink->addDropFile(std::u16string(name.data(), length));
  }
  sink->onDropFiles();
  return true;
}

QVWinIEDropFilesEventProxy::~QVWinIEDropFilesEventProxy() = default;

bool QVWinIEDropFilesEventProxy::HandleEvent(FB::PluginEvent* event, FB::PluginEventSource* source) {
  // Events from sources that are not plug-in windows are left to other sinks.
  auto* window = dynamic_cast<FB::PluginWindow*>(source);
  if (!window) return false;
  if (auto* e = dynamic_cast<FB::WindowsEvent*>(event)) return onWindowsEvent(e, window);
  auto* windowed = dynamic_cast<FB::PluginWindowWin*>(window);
  // Attached events are taken only from windowed Windows windows, and onWindowAttached claims them
  // without acting.
  if (auto* e = dynamic_cast<FB::AttachedEvent*>(event); e && windowed) return onWindowAttached(e, windowed);
  return false;
}

// The message is reported handled, so the window's previous procedure never
// sees it: the drop list is freed here, exactly once.
bool QVWinIEDropFilesEventProxy::onWindowsEvent(FB::WindowsEvent* event, FB::PluginWindow*) {
  // Every other message returns false and goes on to the next handler.
  if (event->message != win::WM_DROPFILES) return false;
  const auto drop = reinterpret_cast<win::HDROP>(event->wParam);
  if (dropTarget_) dropTarget_->handleDrop(drop);
  win::DragFinish(drop);
  return true;
}

bool QVWinIEDropFilesEventProxy::onWindowAttached(FB::AttachedEvent*, FB::PluginWindowWin*) { return true; }

void QVWinIEDropFilesEventProxy::attachDropTarget(QVAcceptDropFile* sink, FB::PluginWindow* window) {
  // A target already made is kept; repeated calls do nothing.
  if (dropTarget_) return;
  const win::HWND h = getPluginWindowHandle(window);
  if (!h) return;
  WindowSearch search;
  search.npapi = FB::PluginCore::browserName == "NPAPI";
  search.start = h;
  // EnumChildWindows never visits its start window, so starting from the parent lets the plug-in's
  // own IE server window be found.
  if (!search.npapi && hasIEServerClass(h)) search.start = win::GetParent(h);
  win::EnumChildWindows(search.start, findIEServerWindowProc, reinterpret_cast<win::LPARAM>(&search));
  // No target without a window: the next call searches again, as the
  // browser may not have made the window that shows the page yet.
  if (!search.found) return;
  // Nothing here registers the target with OLE or sets accept; it starts with accept false.
  dropTarget_ = std::make_shared<QVWinIEDropFiles>();
  dropTarget_->window = search.found;
  dropTarget_->sink = sink;
  // shared_from_this requires the proxy to be owned by a shared_ptr already; the observer makes
  // WM_DROPFILES reach onWindowsEvent.
  window->AttachObserver(shared_from_this());
}
