#pragma once
// The process-wide plug-in factory: makes a QVPlugin for every embedded
// object and initialises OLE for the browser's main thread.

#include <memory>

#include "platform/fb/FactoryBase.h"

class PluginFactory : public FB::FactoryBase {
 public:
  FB::PluginCorePtr createPlugin(const std::string& mimetype) override;
  void globalPluginInitialize() override;
  void globalPluginDeinitialize() override;
};

// The single factory, made on the first call; every call shares it.
std::shared_ptr<FB::FactoryBase> getFactoryInstance();
