#include "platform/win/Library.h"

#include <dlfcn.h>

namespace win {

// dlopen of "" would give the running program itself.
HMODULE LoadLibraryA(const std::string& path) {
  return path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const std::string& name) {
  return module ? ::dlsym(module, name.c_str()) : nullptr;
}

void FreeLibrary(HMODULE module) {
  if (module) ::dlclose(module);
}

}  // namespace win
