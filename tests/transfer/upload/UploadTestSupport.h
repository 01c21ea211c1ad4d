#pragma once
// Shared by the upload tests: a private scratch folder with files in it,
// and the bytes the tests upload.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>

#include "platform/base/utf.h"
#include "transfer/upload/DeflateBuffer.h"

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
    return base::utf8ToWide(path.string());
  }
  std::u16string missing(const std::string& name) const { return base::utf8ToWide((folder_ / name).string()); }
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

// n bytes that do not compress.
inline std::string randomBytes(std::size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The block's zlib form at `level` when that is smaller, as an upload sends
// it; nothing when the block goes as it is.
inline std::optional<std::string> deflatedForm(int level, const std::string& block) {
  std::string out(block.size(), '\0');
  const auto length = deflateBuffer(level, std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()),
                                    std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  if (!length) return std::nullopt;
  out.resize(*length);
  return out;
}

}  // namespace uploadtest
