/*
 * Process-wide start and stop bookkeeping for both roads, kept in file-level counters, and one
 * plug-in instance's life: created through the factory, given host, optional window and ready,
 * then window cleared and shutdown on destruction.
 */
#include "platform/fb/FactoryBase.h"

namespace FB {

namespace {

int g_npapiModules = 0;
bool g_activeXInitialized = false;
constexpr const char* kOS = "Linux";

}  // namespace

void NpapiModuleRoad::moduleCreated(FactoryBase& factory) {
  // Post-increment: only the call that finds the count at 0 initialises the factory.
  if (g_npapiModules++ == 0) factory.globalPluginInitialize();
}

void NpapiModuleRoad::moduleReleased(FactoryBase& factory) {
  // An unmatched release is ignored, so the count never drops below 0.
  if (g_npapiModules == 0) return;
  if (--g_npapiModules == 0) factory.globalPluginDeinitialize();
}

void ActiveXRoad::classObjectRequested(FactoryBase& factory) {
  if (g_activeXInitialized) return;
  g_activeXInitialized = true;
  PluginCore::setPlatform(kOS, "IE");
  factory.globalPluginInitialize();
}

bool ActiveXRoad::canUnloadNow(FactoryBase& factory, int moduleLocks) {
  const bool unloadable = moduleLocks == 0 || PluginCore::activePluginCount() == 0;
  if (g_activeXInitialized && unloadable) {
    g_activeXInitialized = false;
    factory.globalPluginDeinitialize();
  }
  // Locks alone decide the answer, whatever the live plug-in count.
  return moduleLocks == 0;
}

PluginInstance::PluginInstance(FactoryBase& factory, const std::string& browser, BrowserHostPtr host,
                               PluginWindow* window, const std::string& mimetype) {
  PluginCore::setPlatform(kOS, browser);
  plugin_ = factory.createPlugin(mimetype);
  plugin_->SetHost(std::move(host));
  if (window) plugin_->SetWindow(window);
  plugin_->setReady();
}

PluginInstance::~PluginInstance() {
  plugin_->ClearWindow();
  plugin_->shutdown();
}

}  // namespace FB
