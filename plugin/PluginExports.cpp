// The plug-in library's own exports for the ActiveX road.  There is no COM
// on this platform: a class-object request and the unload question are
// reduced to what the start road needs of them.

#include "platform/base/WinTypes.h"
#include "plugin/PluginFactory.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT win::HRESULT DllGetClassObject() {
  FB::ActiveXRoad::classObjectRequested(*getFactoryInstance());
  return win::S_OK;
}

QV_EXPORT win::HRESULT DllCanUnloadNow() {
  // Every live plug-in object holds a lock on the module.
  const bool unload = FB::ActiveXRoad::canUnloadNow(*getFactoryInstance(), FB::PluginCore::activePluginCount());
  return unload ? win::S_OK : win::S_FALSE;
}
