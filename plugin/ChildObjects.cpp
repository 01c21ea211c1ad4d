#include "plugin/ChildObjects.h"

namespace ChildObjects {

FB::JSAPIPtr makeCRCManager(std::int32_t) { return nullptr; }

FB::JSAPIPtr makeUploadManager(const PluginRef&, const FB::BrowserHostPtr&) { return nullptr; }

FB::JSAPIPtr makeDownloadManager(const PluginRef&, const FB::BrowserHostPtr&) { return nullptr; }

FB::JSAPIPtr makeMime(const PluginRef&, const FB::BrowserHostPtr&) { return nullptr; }

FB::JSAPIPtr makeEncode(const PluginRef&, const FB::BrowserHostPtr&) { return nullptr; }

FB::JSAPIPtr makeSnapdeck(const std::string&, const UploadAdderRef&) { return nullptr; }

FB::JSAPIPtr makeSoundRecorder(const std::string&, const UploadAdderRef&) { return nullptr; }

FB::JSAPIPtr makeVideoRecorder(const std::string&, const UploadAdderRef&) { return nullptr; }

std::uint64_t addUploadFile(const FB::JSAPIPtr&, const std::u16string&) { return 0; }

void stopAllUploads(const FB::JSAPIPtr&) {}

void stopAllDownloads(const FB::JSAPIPtr&) {}

}  // namespace ChildObjects
