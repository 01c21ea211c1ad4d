#pragma once
// FB::FactoryBase: the process-wide factory a plug-in library supplies, and
// the two roads by which a browser starts the library: NPAPI, which counts
// plug-in modules, and ActiveX, which counts class-object requests and asks
// whether the library may be unloaded.

#include <memory>
#include <string>

#include "platform/fb/PluginCore.h"

namespace FB {

class FactoryBase : public std::enable_shared_from_this<FactoryBase> {
 public:
  virtual ~FactoryBase() = default;

  virtual PluginCorePtr createPlugin(const std::string& mimetype) = 0;
  virtual void globalPluginInitialize() {}
  virtual void globalPluginDeinitialize() {}
};

using FactoryBasePtr = std::shared_ptr<FactoryBase>;

// The NPAPI road: the first plug-in module initialises the factory, the
// last one to go de-initialises it.
class NpapiModuleRoad {
 public:
  static void moduleCreated(FactoryBase& factory);
  static void moduleReleased(FactoryBase& factory);
};

// The ActiveX road.
class ActiveXRoad {
 public:
  // A successful class-object request: the first one since the library was
  // (re)initialised records the browser "IE" and initialises the factory.
  static void classObjectRequested(FactoryBase& factory);
  // The browser asks whether the library may be unloaded.  After an
  // initialisation, when the COM module holds no locks or no plug-in object
  // is alive, the factory is de-initialised and the next request starts
  // over.  Gives whether the library may be unloaded.
  static bool canUnloadNow(FactoryBase& factory, int moduleLocks);
};

// One embedded object's life, as the framework drives it for either road.
class PluginInstance {
 public:
  // Records the browser, creates the plug-in through the factory, gives it
  // its host and window (AttachedEvent) and marks it ready.
  PluginInstance(FactoryBase& factory, const std::string& browser, BrowserHostPtr host, PluginWindow* window,
                 const std::string& mimetype = "application/x-qvplugin");
  // Clears the window (DetachedEvent), shuts the plug-in down and lets go.
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const PluginCorePtr& plugin() const { return plugin_; }
  JSAPIPtr getRootJSAPI() { return plugin_->getRootJSAPI(); }

 private:
  PluginCorePtr plugin_;
};

}  // namespace FB
