/*
 * Makes a new QVPlugin for every request, whatever the MIME type. It brackets the plug-in's global
 * life with OLE initialise and uninitialise, and keeps its one factory in a function-local static.
 */
#include "plugin/PluginFactory.h"

#include "platform/win/Ole.h"
#include "plugin/QVPlugin.h"

FB::PluginCorePtr PluginFactory::createPlugin(const std::string&) { return std::make_shared<QVPlugin>(); }

void PluginFactory::globalPluginInitialize() {
  // A failed initialisation is not reported: the plug-in carries on.
  win::OleInitialize(nullptr);
}

void PluginFactory::globalPluginDeinitialize() { win::OleUninitialize(); }

std::shared_ptr<FB::FactoryBase> getFactoryInstance() {
  static const auto factory = std::make_shared<PluginFactory>();
  return factory;
}
