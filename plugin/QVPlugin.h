#pragma once
// QVPlugin: one embedded plug-in object.  It makes the root scriptable
// object, makes its window transparent to the mouse when the window is
// attached, and owns the file-drop switch.

#include <memory>
#include <string>

#include "platform/fb/PluginCore.h"
#include "platform/base/WinTypes.h"
#include "helpers/SettingsStore.h"

class QVAcceptDropFile;
class QVWinIEDropFilesEventProxy;

class QVPlugin : public FB::PluginCore {
 public:
  QVPlugin();
  ~QVPlugin() override;

  bool HandleEvent(FB::PluginEvent* event, FB::PluginEventSource* source) override;
  void onPluginReady() override;
  void shutdown() override;
  FB::JSAPIPtr createJSAPI() override;
  bool isWindowless() override { return true; }

  virtual bool onMouseDown(FB::MouseDownEvent* event, FB::PluginWindow* window);
  virtual bool onMouseUp(FB::MouseUpEvent* event, FB::PluginWindow* window);
  virtual bool onMouseMove(FB::MouseMoveEvent* event, FB::PluginWindow* window);
  virtual bool onMouseEntered(FB::MouseEnteredEvent* event, FB::PluginWindow* window);
  virtual bool onMouseExited(FB::MouseExitedEvent* event, FB::PluginWindow* window);
  virtual bool onWindowAttached(FB::AttachedEvent* event, FB::PluginWindow* window);
  virtual bool onWindowDetached(FB::DetachedEvent* event, FB::PluginWindow* window);
  virtual bool onWindowRefresh(FB::RefreshEvent* event, FB::PluginWindow* window);

  // File drop onto the page.  Switching needs the root object and a window
  // that shows the page (false without either; each call looks for the
  // window until one is found); the first success makes the drop target,
  // later ones only register or revoke it.  Disabling also lets go of the
  // target, so the next enable starts over.
  bool enableDropFiles(bool enable);
  void disableDropFiles();
  // True under any browser string but "NPAPI", once the root object exists.
  bool supportDropFiles() const;
  // The drop target's accept flag; false without one.
  bool getDropFilesEnabled() const;

  // The settings of this plug-in object: the settings file is read on the
  // first get or set and written whole on every set.
  std::string getSetting(const std::string& key) { return settings_.getSetting(key); }
  void setSetting(const std::string& key, const std::string& value) { settings_.setSetting(key, value); }
  void loadSettings() { settings_.loadSettings(); }

  // The root object's drop interface; set by the root object itself.
  QVAcceptDropFile* dropSink = nullptr;

 private:
  // Stops observing the window, revokes the target and clears its flag.
  void stopDropTarget();

  SettingsStore settings_;
  std::shared_ptr<QVWinIEDropFilesEventProxy> dropProxy_;
};

// The window handle of a plug-in window: a windowed window's own handle
// (its messages then also reach the previous window procedure), else the
// handle a windowless one draws into, else 0.
win::HWND getPluginWindowHandle(FB::PluginWindow* window);

// Adds WS_EX_TRANSPARENT to the plug-in window and, under "NPAPI" only, to
// its parent, then repaints them.  False when the window has no handle.
bool setPluginWindowTransparent(FB::PluginWindow* window);
