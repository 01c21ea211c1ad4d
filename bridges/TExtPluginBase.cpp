#include "bridges/TExtPluginBase.h"

#include <cstdint>

#include "bridges/ModuleDigest.h"

namespace {

constexpr char kSeparator = '/';

// Only an absolute path names the plug-in's own folder: a bare name would
// go to the library search and a relative one to the working folder, and
// either may hold a library of someone else's.
std::string modulePathBeside(const std::string& pluginPath, const std::string& moduleFileName) {
  if (pluginPath.empty() || pluginPath.front() != kSeparator) return "";
  return pluginPath.substr(0, pluginPath.rfind(kSeparator) + 1) + moduleFileName;
}

}  // namespace

TExtPluginBase::TExtPluginBase(std::weak_ptr<TAddExternUploadItemInterface> uploader)
    : uploader_(std::move(uploader)) {}

TExtPluginBase::~TExtPluginBase() = default;

FB::VariantList TExtPluginBase::uploadProducedFile(const std::u16string& path) {
  FB::VariantList indices;
  const auto uploader = uploader_.lock();
  if (!uploader || path.empty()) return indices;
  indices.emplace_back(static_cast<std::uint64_t>(uploader->addFile(path)));
  return indices;
}

TWinExtPluginBase::TWinExtPluginBase(const std::string& pluginPath, const std::string& moduleFileName,
                                     std::weak_ptr<TAddExternUploadItemInterface> uploader)
    : TExtPluginBase(std::move(uploader)), modulePath_(modulePathBeside(pluginPath, moduleFileName)) {}

TWinExtPluginBase::~TWinExtPluginBase() = default;

void* TWinExtPluginBase::bindExport(const std::string& name) {
  if (!module_ && !modulePath_.empty() && moduledigest::matches(modulePath_)) {
    module_.reset(win::LoadLibraryA(modulePath_));
  }
  return module_ ? win::GetProcAddress(module_.get(), name) : nullptr;
}
