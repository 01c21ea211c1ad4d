#pragma once
// A scratch folder that stands for the plug-in's folder: module files of
// the tests' own are copied in under the names the bridges look for, and
// the test reaches a module's control exports through its own reference to
// the same loaded library.

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

// Copies a built module to `to`, with its digest beside it, replacing what
// is there: a module is loaded only with its digest.
inline void placeModule(const std::filesystem::path& builtModule, const std::filesystem::path& to) {
  const auto replace = std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy_file(builtModule, to, replace);
  std::filesystem::copy_file(builtModule.string() + QV_MODULE_DIGEST_SUFFIX, to.string() + QV_MODULE_DIGEST_SUFFIX,
                             replace);
}

class ModuleFolder {
 public:
  ModuleFolder() = default;
  ~ModuleFolder() {
    for (void* handle : handles_) dlclose(handle);
  }
  ModuleFolder(const ModuleFolder&) = delete;
  ModuleFolder& operator=(const ModuleFolder&) = delete;

  std::string pluginPath() const { return folder_.native("npQVPlugin.so").string(); }

  // The built module and the digest its build wrote beside it.
  void place(const char* builtModule, const std::string& fileName) {
    placeModule(builtModule, folder_.native(fileName));
  }

  // An export of the placed module, for the test to drive or read it.
  template <class Fn>
  Fn* control(const std::string& fileName, const char* name) {
    void* handle = dlopen(folder_.native(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    handles_.push_back(handle);
    return reinterpret_cast<Fn*>(dlsym(handle, name));
  }

 private:
  ScratchFolder folder_;
  std::vector<void*> handles_;
};
