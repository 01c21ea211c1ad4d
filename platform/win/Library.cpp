#include "platform/win/Library.h"

#include <dlfcn.h>

#include "platform/win/ModuleImage.h"

namespace win {

// dlopen of "" would give the running program itself.  A file named by a
// path is looked at first: a damaged one would kill the process inside
// dlopen rather than fail it.
HMODULE LoadLibraryA(const std::string& path) {
  if (path.empty()) return nullptr;
  if (path.find('/') != std::string::npos && !isWholeModuleFile(path)) return nullptr;
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const std::string& name) {
  return module ? ::dlsym(module, name.c_str()) : nullptr;
}

void FreeLibrary(HMODULE module) {
  if (module) ::dlclose(module);
}

}  // namespace win
