/*
 * Builds the page-facing root object. The constructor binds each script name to a member and makes
 * this object the plug-in's drop interface, so the drop target's reports arrive through the
 * QVAcceptDropFile overrides. The plug-in is held weakly and locked on each call. The upload
 * manager, download manager and snapdeck are made on first use and cached; the other child objects
 * are made anew on each call. Dropped files and module results all reach the upload manager
 * through addUploadFile.
 */
#include "plugin/QVPluginAPI.h"

#include "plugin/ChildObjects.h"
#include "helpers/ClipboardReaders.h"
#include "plugin/QVPlugin.h"

QVPluginAPI::QVPluginAPI(const std::shared_ptr<QVPlugin>& plugin, const FB::BrowserHostPtr& host)
    : pluginPath(FB::PluginCore::getFilesystemPath()), plugin_(plugin), host_(host) {
  registerMethod("mycrc", &QVPluginAPI::mycrc);
  registerProperty("version", &QVPluginAPI::getVersion);
  registerMethod("getHTMLClipboard", &QVPluginAPI::getHTMLClipboard);
  registerMethod("getPathFileClipboard", &QVPluginAPI::getPathFileClipboard);
  registerProperty("EnableDropFiles", &QVPluginAPI::getEnableDropFiles, &QVPluginAPI::setEnableDropFiles);
  registerProperty("supportDropFiles", &QVPluginAPI::getSupportDropFiles);
  registerMethod("shutdown", &QVPluginAPI::shutdown);
  registerMethod("upload", &QVPluginAPI::upload);
  registerMethod("download", &QVPluginAPI::download);
  registerMethod("snapDeck", &QVPluginAPI::snapDeck);
  registerMethod("soundRecord", &QVPluginAPI::soundRecord);
  registerMethod("videoRecord", &QVPluginAPI::videoRecord);
  registerMethod("mime", &QVPluginAPI::mime);
  registerMethod("encode", &QVPluginAPI::encode);
  // A null plug-in leaves this object without a drop role; every later getPlugin call then throws.
  if (plugin) plugin->dropSink = this;
}

// The plug-in's dropSink is left as it is: the plug-in releases this root
// object only in its own destructor.
QVPluginAPI::~QVPluginAPI() = default;

// Locking on each call lets drop-switch members report a vanished plug-in as a script error
// instead of touching freed memory.
std::shared_ptr<QVPlugin> QVPluginAPI::getPlugin() const {
  auto plugin = plugin_.lock();
  if (!plugin) throw FB::script_error("The plugin is invalid");
  return plugin;
}

FB::JSAPIPtr QVPluginAPI::mycrc(std::int32_t type) { return ChildObjects::makeCRCManager(type); }

std::string QVPluginAPI::getVersion() const { return QV_VERSION; }

std::string QVPluginAPI::getHTMLClipboard() { return getHtmlClipboard(); }

std::u16string QVPluginAPI::getPathFileClipboard() { return getFileClipboard(); }

bool QVPluginAPI::getEnableDropFiles() { return getPlugin()->getDropFilesEnabled(); }

void QVPluginAPI::setEnableDropFiles(bool enable) { getPlugin()->enableDropFiles(enable); }

bool QVPluginAPI::getSupportDropFiles() { return getPlugin()->supportDropFiles(); }

void QVPluginAPI::shutdown() {
  // lock is used instead of getPlugin so shutdown still stops the transfers when the plug-in is
  // gone.
  if (const auto plugin = plugin_.lock()) plugin->disableDropFiles();
  if (uploadManager_) ChildObjects::stopAllUploads(uploadManager_);
  if (downloadManager_) ChildObjects::stopAllDownloads(downloadManager_);
  // The upload and download managers are stopped but kept, so a later upload() or download()
  // returns the same object; only the snapdeck is dropped.
  snapdeck_.reset();
}

FB::JSAPIPtr QVPluginAPI::upload() {
  // The manager made here is returned by every later call and is what dropped files are added to.
  if (!uploadManager_) uploadManager_ = ChildObjects::makeUploadManager(plugin_, host_);
  return uploadManager_;
}

FB::JSAPIPtr QVPluginAPI::download() {
  if (!downloadManager_) downloadManager_ = ChildObjects::makeDownloadManager(plugin_, host_);
  return downloadManager_;
}

FB::JSAPIPtr QVPluginAPI::snapDeck() {
  if (!snapdeck_) snapdeck_ = ChildObjects::makeSnapdeck(pluginPath, getUploadAddFile());
  return snapdeck_;
}

// Each call makes a new recorder, unlike snapDeck, which is cached.
FB::JSAPIPtr QVPluginAPI::soundRecord() { return ChildObjects::makeSoundRecorder(pluginPath, getUploadAddFile()); }

FB::JSAPIPtr QVPluginAPI::videoRecord() { return ChildObjects::makeVideoRecorder(pluginPath, getUploadAddFile()); }

FB::JSAPIPtr QVPluginAPI::mime() { return ChildObjects::makeMime(plugin_, host_); }

FB::JSAPIPtr QVPluginAPI::encode() { return ChildObjects::makeEncode(plugin_, host_); }

std::uint64_t QVPluginAPI::addUploadFile(const std::u16string& path) {
  // Goes through upload(), so the first dropped or recorded file creates the upload manager.
  return ChildObjects::addUploadFile(upload(), path);
}

std::weak_ptr<TAddExternUploadItemInterface> QVPluginAPI::getUploadAddFile() {
  // One adder is shared by the snapdeck and every recorder; only this object holds it strongly.
  if (!uploadAddFile_) uploadAddFile_ = std::make_shared<TUploadAddFile>(this);
  return uploadAddFile_;
}

void QVPluginAPI::clearDropFiles() { droppedPaths_.clear(); }

void QVPluginAPI::addDropFile(const std::u16string& path) { droppedPaths_.push_back(path); }

void QVPluginAPI::onDropFiles() {
  FB::VariantList indices;
  // Adding may run page-visible code; walk a copy of the list.
  const std::vector<std::u16string> paths = droppedPaths_;
  // Each path's upload index is collected in drop order and sent as one array in a single
  // onDropFiles event.
  for (const std::u16string& path : paths) indices.emplace_back(addUploadFile(path));
  fireDropFiles(indices);
}

void QVPluginAPI::onDropIn() { fireEvent("onDropIn", {}); }

void QVPluginAPI::onDropOut() { fireEvent("onDropOut", {}); }

// x and y arrive from the drop target already in the page window's client coordinates.
void QVPluginAPI::onDropMove(std::int32_t x, std::int32_t y) { fireEvent("onDropMove", {x, y}); }

void QVPluginAPI::fireDropFiles(const FB::VariantList& indices) { fireEvent("onDropFiles", {FB::variant(indices)}); }
