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

class ModuleFolder {
 public:
  ModuleFolder() = default;
  ~ModuleFolder() {
    for (void* handle : handles_) dlclose(handle);
  }
  ModuleFolder(const ModuleFolder&) = delete;
  ModuleFolder& operator=(const ModuleFolder&) = delete;

  std::string pluginPath() const { return folder_.native("npQVPlugin.so").string(); }

  void place(const char* builtModule, const std::string& fileName) {
    std::filesystem::copy_file(builtModule, folder_.native(fileName));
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
