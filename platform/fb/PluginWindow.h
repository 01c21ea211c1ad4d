#pragma once
// Plug-in windows: what the browser gives the plug-in to live in.  A
// windowed plug-in has its own window; a windowless one draws into a window
// of the browser's.

#include "platform/fb/PluginEvents.h"
#include "platform/base/WinTypes.h"

namespace FB {

class PluginWindow : public PluginEventSource {
 public:
  struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
  };

  virtual void InvalidateWindow() { ++invalidations_; }
  virtual Rect getWindowPosition() const { return position_; }
  void setWindowPosition(const Rect& r) { position_ = r; }
  int invalidationCount() const { return invalidations_; }

 private:
  Rect position_;
  int invalidations_ = 0;
};

class PluginWindowWin : public PluginWindow {
 public:
  explicit PluginWindowWin(win::HWND hwnd) : hwnd_(hwnd) {}
  win::HWND getHWND() const { return hwnd_; }
  // Pass the window's messages on to its previous window procedure too.
  void setCallOldWinProc(bool call) { callOldWinProc_ = call; }
  bool callsOldWinProc() const { return callOldWinProc_; }

 private:
  win::HWND hwnd_;
  bool callOldWinProc_ = false;
};

class PluginWindowlessWin : public PluginWindow {
 public:
  explicit PluginWindowlessWin(win::HWND hwnd) : hwnd_(hwnd) {}
  // The browser window the plug-in draws into.
  win::HWND getHWND() const { return hwnd_; }

 private:
  win::HWND hwnd_;
};

}  // namespace FB
