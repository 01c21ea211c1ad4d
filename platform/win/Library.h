#pragma once
// Loading a library at run time and finding its exports by name: dlopen
// with every symbol bound at once and none shared with other libraries
// (RTLD_NOW | RTLD_LOCAL), dlsym, dlclose.  The path is UTF-8.

#include <memory>
#include <string>

namespace win {

using HMODULE = void*;
using FARPROC = void*;

// Null when the library cannot be loaded, or for an empty path.  A file
// named by a path (one with a "/") must be a whole shared object of this
// machine (platform/win/ModuleImage.h): anything else is refused before
// dlopen sees it, with the last error ENOEXEC.  A bare name goes to the
// loader's own search of the system's libraries.
HMODULE LoadLibraryA(const std::string& path);
FARPROC GetProcAddress(HMODULE module, const std::string& name);
void FreeLibrary(HMODULE module);

struct FreeLibraryDeleter {
  void operator()(void* module) const { FreeLibrary(module); }
};
// A loaded library, freed when it goes.
using LibraryPtr = std::unique_ptr<void, FreeLibraryDeleter>;

}  // namespace win
