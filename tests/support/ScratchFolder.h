#pragma once
// A private folder under the system's temporary folder for one test, removed
// with everything in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/base/utf.h"

class ScratchFolder {
 public:
  ScratchFolder() : ScratchFolder(std::filesystem::temp_directory_path()) {}
  // A folder under parent instead of the temporary folder.
  explicit ScratchFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "qvtest.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path native(std::string_view name) const { return root_ / name; }
  // The wide path of a name inside the folder, as the plug-in's helpers take it.
  std::u16string wide(std::string_view name = {}) const {
    return base::utf8ToWide(name.empty() ? root_.string() : (root_ / name).string());
  }

  void writeFile(std::string_view name, std::string_view bytes) const {
    std::ofstream out(native(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string readFile(std::string_view name) const {
    std::ifstream in(native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

// Points $TMPDIR at a folder for the life of the object.
class TempDirOverride {
 public:
  explicit TempDirOverride(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old, hadOld_ = true;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempDirOverride() {
    if (hadOld_) ::setenv("TMPDIR", saved_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  TempDirOverride(const TempDirOverride&) = delete;
  TempDirOverride& operator=(const TempDirOverride&) = delete;

 private:
  std::string saved_;
  bool hadOld_ = false;
};
