#pragma once
// FB::PluginCore: one embedded instance of the plug-in.  The framework gives
// it its browser host and window and asks it, once, for the root scriptable
// object.

#include <memory>
#include <string>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPI.h"
#include "platform/fb/PluginWindow.h"

namespace FB {

class PluginCore : public PluginEventSink, public std::enable_shared_from_this<PluginCore> {
 public:
  PluginCore();
  ~PluginCore() override;

  // The platform and browser strings the start road recorded ("NPAPI" or
  // "IE"); process-wide, as every instance of one process shares a browser.
  static void setPlatform(const std::string& os, const std::string& browser);
  static std::string OS;
  static std::string browserName;

  // Full path of the plug-in file; set by the library's entry glue.  The
  // path is the file's real one: the loader reports the name it was given,
  // which may be a link to the file or relative to the working folder of
  // the moment, and the modules ship beside the file itself.  The setter
  // resolves at once, so the entry glue calls it while the name still
  // means what it meant to the loader.
  static std::string getFilesystemPath();
  static void setFilesystemPath(const std::string& path);

  // Number of plug-in objects alive in the process.
  static int activePluginCount();

  void SetHost(const BrowserHostPtr& host) { m_host = host; }
  const BrowserHostPtr& getHost() const { return m_host; }

  // Attaches the window (the plug-in observes it) and delivers AttachedEvent.
  virtual void SetWindow(PluginWindow* window);
  // Delivers DetachedEvent and forgets the window.
  virtual void ClearWindow();
  PluginWindow* getWindow() const { return m_Window; }

  // The root object, made by createJSAPI on the first call.
  JSAPIPtr getRootJSAPI();

  void setReady();
  virtual void onPluginReady() {}
  virtual void shutdown() {}
  virtual bool isWindowless() { return false; }

 protected:
  virtual JSAPIPtr createJSAPI() = 0;
  // Lets go of the root object (the plug-in's destructor does it first).
  void releaseRootJSAPI() { m_api.reset(); }

  BrowserHostPtr m_host;
  PluginWindow* m_Window = nullptr;

 private:
  JSAPIPtr m_api;
};

using PluginCorePtr = std::shared_ptr<PluginCore>;

}  // namespace FB
