#pragma once
// Helpers of the recorder suites: a private temporary folder per test, a
// bounded wait for a state that a worker thread sets, and an outside tool's
// output.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Command.h"

namespace qvtest {

// Points $TMPDIR at a new private folder for the life of the object, so a
// test sees exactly the files its recorder made; the folder goes with it.
class PrivateTempFolder {
 public:
  PrivateTempFolder() {
    char pattern[] = "/tmp/qvrecXXXXXX";
    if (const char* made = ::mkdtemp(pattern)) path_ = made;
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~PrivateTempFolder() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  const std::string& path() const { return path_; }

  // File names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::string path_;
  std::optional<std::string> previous_;
};

// Points $TMPDIR at a folder inside `folder` whose name is not valid UTF-8
// for the life of the object, then back at `folder`.
class NonUtf8TempFolder {
 public:
  explicit NonUtf8TempFolder(const std::string& folder) : folder_(folder), path_(folder + "/caf\xe9") {
    std::filesystem::create_directory(path_);
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~NonUtf8TempFolder() { ::setenv("TMPDIR", folder_.c_str(), 1); }
  NonUtf8TempFolder(const NonUtf8TempFolder&) = delete;
  NonUtf8TempFolder& operator=(const NonUtf8TempFolder&) = delete;

  bool empty() const { return std::filesystem::is_empty(path_); }

 private:
  std::string folder_;
  std::string path_;
};

// Holds every file this process writes to at most `bytes` for the life of
// the object, as a full disk holds a file that grows: a write past the
// limit fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = SIG_DFL;
};

// Waits (bounded, not timed) until the probe gives the wanted value.
inline bool eventually(const std::function<bool()>& probe) {
  for (int round = 0; round < 30000; ++round) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return probe();
}

}  // namespace qvtest
