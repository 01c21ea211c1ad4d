/*
 * Builds each child object of the root from its concrete class and hands it back as a plain
 * scriptable object. Children that need the plug-in get only a weak reference to it; the download
 * manager gets that reference through an adapter. This way no child keeps the plug-in alive. The
 * helpers at the end downcast a scriptable object to the manager class. When the object is null or
 * of another class, they do nothing or give kNoItem.
 */
#include "plugin/ChildObjects.h"

#include "bridges/TSnapdeck.h"
#include "bridges/TSoundRecorder.h"
#include "bridges/TVideoRecorder.h"
#include "mail/TEncode.h"
#include "mail/TMime.h"
#include "helpers/FileDialogs.h"
#include "plugin/QVPlugin.h"
#include "transfer/checksum/TCRCManager.h"
#include "transfer/download/TDownloadManager.h"
#include "transfer/upload/TUploadManager.h"

namespace {

// The download manager's view of the plug-in object, which it must not keep
// alive.
class PluginDownloadLink : public TDownloadPluginLink {
 public:
  // Every call locks the weak reference only for its own duration. Once the plug-in has gone,
  // reads give empty strings, and writes and the folder dialog do nothing.
  explicit PluginDownloadLink(ChildObjects::PluginRef plugin) : plugin_(std::move(plugin)) {}

  bool isAlive() const override { return !plugin_.expired(); }
  std::string getSetting(const std::string& key) override {
    const auto plugin = plugin_.lock();
    return plugin ? plugin->getSetting(key) : "";
  }
  void setSetting(const std::string& key, const std::string& value) override {
    if (const auto plugin = plugin_.lock()) plugin->setSetting(key, value);
  }
  // The result is whatever browseForFolder leaves in the folder. It stays empty when the plug-in
  // has gone.
  std::u16string browseForFolder(const std::u16string& title, const std::u16string& initialFolder) override {
    std::u16string folder;
    if (const auto plugin = plugin_.lock()) ::browseForFolder(plugin->getWindow(), title, initialFolder, folder);
    return folder;
  }

 private:
  ChildObjects::PluginRef plugin_;
};

}  // namespace

namespace ChildObjects {

FB::JSAPIPtr makeCRCManager(std::int32_t type) { return std::make_shared<TCRCManager>(type); }

FB::JSAPIPtr makeUploadManager(const PluginRef& plugin, const FB::BrowserHostPtr& host) {
  return std::make_shared<TUploadManager>(std::weak_ptr<FB::PluginCore>(plugin), host);
}

FB::JSAPIPtr makeDownloadManager(const PluginRef& plugin, const FB::BrowserHostPtr& host) {
  // The manager receives the adapter rather than the plug-in reference itself.
  return std::make_shared<TDownloadManager>(std::make_shared<PluginDownloadLink>(plugin), host);
}

FB::JSAPIPtr makeMime(const PluginRef& plugin, const FB::BrowserHostPtr& host) {
  return TMime::create(std::weak_ptr<FB::PluginCore>(plugin), host);
}

FB::JSAPIPtr makeEncode(const PluginRef& plugin, const FB::BrowserHostPtr& host) {
  return std::make_shared<TEncode>(plugin, host);
}

FB::JSAPIPtr makeSnapdeck(const std::string& pluginPath, const UploadAdderRef& adder) {
  return std::make_shared<TSnapdeck>(pluginPath, adder);
}

FB::JSAPIPtr makeSoundRecorder(const std::string& pluginPath, const UploadAdderRef& adder) {
  return std::make_shared<TSoundRecorder>(pluginPath, adder);
}

FB::JSAPIPtr makeVideoRecorder(const std::string& pluginPath, const UploadAdderRef& adder) {
  return std::make_shared<TVideoRecorder>(pluginPath, adder);
}

// A null or foreign object gives kNoItem instead of an index.
std::uint64_t addUploadFile(const FB::JSAPIPtr& uploadManager, const std::u16string& path) {
  const auto manager = std::dynamic_pointer_cast<TUploadManager>(uploadManager);
  return manager ? manager->addFile(path) : TUploadManager::kNoItem;
}

void stopAllUploads(const FB::JSAPIPtr& uploadManager) {
  if (const auto manager = std::dynamic_pointer_cast<TUploadManager>(uploadManager)) manager->stopAll();
}

void stopAllDownloads(const FB::JSAPIPtr& downloadManager) {
  if (const auto manager = std::dynamic_pointer_cast<TDownloadManager>(downloadManager)) manager->stopAll();
}

}  // namespace ChildObjects
