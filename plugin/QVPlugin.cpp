/*
 * Acts as the root plug-in object. It routes window events to handlers by their dynamic type and
 * makes the plug-in window transparent when that window is attached. File dropping goes through a
 * proxy that owns the drop target, made on the first enableDropFiles. stopDropTarget switches the
 * target off but keeps it; only disableDropFiles or destruction releases it. Either way,
 * getDropFilesEnabled reports false afterwards.
 */
#include "plugin/QVPlugin.h"

#include "platform/win/WindowTable.h"
#include "plugin/QVPluginAPI.h"
#include "plugin/QVWinIEDropFiles.h"

QVPlugin::QVPlugin() = default;

QVPlugin::~QVPlugin() {
  releaseRootJSAPI();
  if (m_host) m_host->releaseRetainedObjects();
  dropProxy_.reset();
}

// Events from a source that is not a plug-in window, and event types not listed here, are left
// unhandled.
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

// The proxy itself stays until the plug-in object goes.
void QVPlugin::shutdown() { stopDropTarget(); }

// The observer is detached first. Then both the WM_DROPFILES switch and the OLE registration are
// turned off, and the target stops accepting.
void QVPlugin::stopDropTarget() {
  if (!dropProxy_) return;
  if (m_Window) m_Window->DetachObserver(dropProxy_);
  const auto& target = dropProxy_->dropTarget();
  if (!target) return;
  if (target->window) {
    win::DragAcceptFiles(target->window, 0);
    win::RevokeDragDrop(target->window);
  }
  target->accept = false;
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

// Without a sink there is nothing to report to. Each call re-attaches the proxy to the current
// window. Revoking before registering leaves only this target registered. Disabling revokes and
// registers nothing, yet still returns true.
bool QVPlugin::enableDropFiles(bool enable) {
  if (!dropSink) return false;
  if (!dropProxy_) dropProxy_ = std::make_shared<QVWinIEDropFilesEventProxy>();
  dropProxy_->attachDropTarget(dropSink, m_Window);
  // Nothing would receive a drop: the switch did not take.
  const auto& target = dropProxy_->dropTarget();
  if (!target) return false;
  win::DragAcceptFiles(target->window, enable ? 1 : 0);
  // Whatever was registered there, the browser's own target included, is
  // removed for good.
  win::RevokeDragDrop(target->window);
  if (enable) win::RegisterDragDrop(target->window, target);
  target->accept = enable;
  return true;
}

void QVPlugin::disableDropFiles() {
  stopDropTarget();
  dropProxy_.reset();
}

bool QVPlugin::supportDropFiles() const { return dropSink && FB::PluginCore::browserName != "NPAPI"; }

bool QVPlugin::getDropFilesEnabled() const {
  const auto* target = dropProxy_ ? dropProxy_->dropTarget().get() : nullptr;
  return target && target->accept;
}

// The windowed cast also switches the old window procedure on. A windowed window whose handle is 0
// falls through to the windowless check, and a window of neither kind gives 0.
win::HWND getPluginWindowHandle(FB::PluginWindow* window) {
  if (auto* windowed = dynamic_cast<FB::PluginWindowWin*>(window)) {
    windowed->setCallOldWinProc(true);
    if (const win::HWND h = windowed->getHWND()) return h;
  }
  if (auto* windowless = dynamic_cast<FB::PluginWindowlessWin*>(window)) return windowless->getHWND();
  return 0;
}

namespace {

// Reading, OR-ing and writing back keeps the other extended styles.
void addTransparentStyle(win::HWND window) {
  const win::LONG style = win::GetWindowLongW(window, win::GWL_EXSTYLE);
  win::SetWindowLongW(window, win::GWL_EXSTYLE, style | win::WS_EX_TRANSPARENT);
}

}  // namespace

// Under NPAPI the parent gets the style too. The window is then redrawn, and the parent's area at
// the window's position is invalidated with erase and updated at once.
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
