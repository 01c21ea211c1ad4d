#pragma once
// The one place that knows the concrete classes of the root object's
// children.  The root object holds its children as scriptable objects and
// reaches them only through these functions, so each subsystem plugs its
// classes in here and nowhere else.  A child whose subsystem is not built
// in gives null.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPI.h"

class QVPlugin;
class TAddExternUploadItemInterface;

namespace ChildObjects {

using PluginRef = std::weak_ptr<QVPlugin>;
using UploadAdderRef = std::weak_ptr<TAddExternUploadItemInterface>;

FB::JSAPIPtr makeCRCManager(std::int32_t type);
FB::JSAPIPtr makeUploadManager(const PluginRef& plugin, const FB::BrowserHostPtr& host);
FB::JSAPIPtr makeDownloadManager(const PluginRef& plugin, const FB::BrowserHostPtr& host);
FB::JSAPIPtr makeMime(const PluginRef& plugin, const FB::BrowserHostPtr& host);
FB::JSAPIPtr makeEncode(const PluginRef& plugin, const FB::BrowserHostPtr& host);
FB::JSAPIPtr makeSnapdeck(const std::string& pluginPath, const UploadAdderRef& adder);
FB::JSAPIPtr makeSoundRecorder(const std::string& pluginPath, const UploadAdderRef& adder);
FB::JSAPIPtr makeVideoRecorder(const std::string& pluginPath, const UploadAdderRef& adder);

// The upload manager's addFile: the new item's 0-based index.
std::uint64_t addUploadFile(const FB::JSAPIPtr& uploadManager, const std::u16string& path);
// Stop every item of a manager, in list order.
void stopAllUploads(const FB::JSAPIPtr& uploadManager);
void stopAllDownloads(const FB::JSAPIPtr& downloadManager);

}  // namespace ChildObjects
