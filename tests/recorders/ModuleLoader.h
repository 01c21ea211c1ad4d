#pragma once
// A recorder module as the plug-in meets it: loaded with dlopen from the
// deliverables folder (RTLD_NOW | RTLD_LOCAL), its exports bound by name.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace qvtest {

class LoadedModule {
 public:
  explicit LoadedModule(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) error_ = ::dlerror();
  }
  ~LoadedModule() {
    if (handle_) ::dlclose(handle_);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

  // Binds an export; a missing one fails the test.
  template <class F>
  void bind(F& function, const char* name) const {
    function = reinterpret_cast<F>(symbol(name));
    EXPECT_NE(function, nullptr) << name;
  }

 private:
  void* handle_;
  std::string error_;
};

// The last-error text through a module's recorderGetLastErrorMsg, with a
// buffer of `length` characters.
inline std::string lastErrorThrough(bool (*get)(void*, char*, int), void* handle, int length = 1024) {
  std::string buffer(static_cast<std::size_t>(length), '#');
  EXPECT_TRUE(get(handle, buffer.data(), length));
  return buffer.c_str();
}

}  // namespace qvtest
