#pragma once
// host.screen: the desktop the page's captures see.  A page starts on the
// painted desktop (a wallpaper and windows of other programs, the size of
// a common monitor); it can set the screen's size, show a plain colour or
// a picture file instead, add windows of its own, list the windows there,
// read a pixel and save the whole screen as a PNG file.

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

// Shows the painted desktop for as long as the page runs; the desktop's
// windows go with it.
class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;
};

JSObjectRef makeScreenObject(JSContextRef ctx);

}  // namespace qvhost
