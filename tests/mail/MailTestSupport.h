#pragma once
// Shared pieces of the mail object's tests: a private temporary folder that
// the object's temporary files go to, and a quiet scripted user.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "platform/base/utf.h"
#include "platform/win/ScriptedUser.h"
#include "platform/win/Shell.h"
#include "tests/support/Command.h"

// Points the temporary folder at a scratch folder for one test and resets
// the scripted user and the shell's record around it.
class MailScratch {
 public:
  MailScratch() : tmp_(scratch_.root()) {
    win::ScriptedUser::reset();
    win::Shell::recordOnly(true);
    win::Shell::reset();
  }
  ~MailScratch() {
    win::ScriptedUser::reset();
    win::Shell::reset();
  }
  const ScratchFolder& folder() const { return scratch_; }
  std::filesystem::path root() const { return scratch_.root(); }
  // Every entry under the folder, relative, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.root()))
      names.push_back(std::filesystem::relative(entry.path(), scratch_.root()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  ScratchFolder scratch_;
  TempDirOverride tmp_;
};

inline std::filesystem::path nativeOf(const std::u16string& path) { return base::wideToUtf8(path); }

inline std::string readNative(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using qvtest::runCommand;

// The pieces of `text` between the separators (one piece when there is none).
inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out(1);
  for (const char c : text) {
    if (c == separator) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The bytes that hexadecimal text (two digits a byte) stands for.
inline std::string bytesOf(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}
