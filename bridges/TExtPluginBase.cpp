#include "bridges/TExtPluginBase.h"

#include <cstdint>

namespace {

constexpr char kSeparator = '/';

std::string modulePathBeside(const std::string& pluginPath, const std::string& moduleFileName) {
  const auto slash = pluginPath.rfind(kSeparator);
  if (slash == std::string::npos) return moduleFileName;
  return pluginPath.substr(0, slash + 1) + moduleFileName;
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
  if (!module_) module_.reset(win::LoadLibraryA(modulePath_));
  return module_ ? win::GetProcAddress(module_.get(), name) : nullptr;
}
