#include "plugin/QVPlugin.h"

#include "platform/win/WindowTable.h"
#include "plugin/QVPluginAPI.h"

// The drop target arrives with its own subsystem; until then the proxy is
// never made and this empty type only completes the shared reference.
class QVWinIEDropFilesEventProxy {};

QVPlugin::QVPlugin() = default;

QVPlugin::~QVPlugin() {
  releaseRootJSAPI();
  if (m_host) m_host->releaseRetainedObjects();
  dropProxy_.reset();
}

bool QVPlugin::HandleEvent(FB::PluginEvent* event, FB::PluginEventSource* source) {
  auto* window = dynamic_cast<FB::PluginWindow*>(source);
  if (!window) return false;
  if (auto* e = dynamic_cast<FB::MouseDownEvent*>(event)) return onMouseDown(e, window);
  if (auto* e = dynamic_cast<FB::MouseUpEvent*>(event)) return onMouseUp(e, window);
  if (auto* e = dynamic_cast<FB::MouseMoveEvent*>(event)) return onMouseMove(e, window);
  if (auto* e = dynamic_cast<FB::MouseEnteredEvent*>(event)) return onMouseEntered(e, window);
  if (auto* e = dynamic_cast<FB::MouseExitedEvent*>(event)) return onMouseExited(e, window);
  if (auto* e = dynamic_cast<FB::AttachedEvent*>(event)) return onWindowAttached(e, window);
  if (auto* e = dynamic_cast<FB::DetachedEvent*>(event)) return onWindowDetached(e, window);
  if (auto* e = dynamic_cast<FB::RefreshEvent*>(event)) return onWindowRefresh(e, window);
  return false;
}

void QVPlugin::onPluginReady() {}

void QVPlugin::shutdown() {
  // Nothing to revoke until file drop was switched on once.
  if (!dropProxy_) return;
}

FB::JSAPIPtr QVPlugin::createJSAPI() {
  return std::make_shared<QVPluginAPI>(std::static_pointer_cast<QVPlugin>(shared_from_this()), m_host);
}

// The browser keeps its own mouse handling: mouse events are not handled.
bool QVPlugin::onMouseDown(FB::MouseDownEvent*, FB::PluginWindow*) { return false; }
bool QVPlugin::onMouseUp(FB::MouseUpEvent*, FB::PluginWindow*) { return false; }
bool QVPlugin::onMouseMove(FB::MouseMoveEvent*, FB::PluginWindow*) { return false; }
bool QVPlugin::onMouseEntered(FB::MouseEnteredEvent*, FB::PluginWindow*) { return false; }
bool QVPlugin::onMouseExited(FB::MouseExitedEvent*, FB::PluginWindow*) { return false; }

bool QVPlugin::onWindowAttached(FB::AttachedEvent*, FB::PluginWindow* window) {
  setPluginWindowTransparent(window);
  return false;
}

bool QVPlugin::onWindowDetached(FB::DetachedEvent*, FB::PluginWindow*) { return false; }

// Nothing is drawn, so a refresh is done as soon as it is asked for.
bool QVPlugin::onWindowRefresh(FB::RefreshEvent*, FB::PluginWindow*) { return true; }

bool QVPlugin::enableDropFiles(bool) { return false; }

void QVPlugin::disableDropFiles() { dropProxy_.reset(); }

bool QVPlugin::supportDropFiles() const { return false; }

bool QVPlugin::getDropFilesEnabled() const { return false; }

win::HWND getPluginWindowHandle(FB::PluginWindow* window) {
  if (auto* windowed = dynamic_cast<FB::PluginWindowWin*>(window)) {
    windowed->setCallOldWinProc(true);
    if (const win::HWND h = windowed->getHWND()) return h;
  }
  if (auto* windowless = dynamic_cast<FB::PluginWindowlessWin*>(window)) return windowless->getHWND();
  return 0;
}

namespace {

void addTransparentStyle(win::HWND window) {
  const win::LONG style = win::GetWindowLongW(window, win::GWL_EXSTYLE);
  win::SetWindowLongW(window, win::GWL_EXSTYLE, style | win::WS_EX_TRANSPARENT);
}

}  // namespace

bool setPluginWindowTransparent(FB::PluginWindow* window) {
  const win::HWND h = getPluginWindowHandle(window);
  if (!h) return false;
  const win::HWND parent = win::GetParent(h);
  if (FB::PluginCore::browserName == "NPAPI" && parent) addTransparentStyle(parent);
  addTransparentStyle(h);
  window->InvalidateWindow();
  if (parent) {
    const FB::PluginWindow::Rect pos = window->getWindowPosition();
    const win::RECT rect{pos.left, pos.top, pos.right, pos.bottom};
    win::InvalidateRect(parent, &rect, 1);
    win::UpdateWindow(parent);
  }
  return true;
}
