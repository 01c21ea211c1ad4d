#pragma once
// Shared by the upload tests: a private scratch folder with files in it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/utf.h"

namespace uploadtest {

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvupload-test.XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Writes a file and gives its wide path.
  std::u16string file(const std::string& name, const std::string& bytes) const {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return FB::utf8ToWide(path.string());
  }
  std::u16string missing(const std::string& name) const { return FB::utf8ToWide((folder_ / name).string()); }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// Bytes 0..n-1 of a pattern that compresses well but not to nothing.
inline std::string patternBytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>("abcdefgh"[i % 8] + (i / 4096) % 7);
  return s;
}

}  // namespace uploadtest
