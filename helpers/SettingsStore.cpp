#include "helpers/SettingsStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fb/URI.h"

namespace {

constexpr char kFileName[] = "QuilvanePlugin.setting";
constexpr char kTrimmed[] = " \t\r\n";

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
  return "";
}

std::string trim(const std::string& line) {
  const std::size_t first = line.find_first_not_of(kTrimmed);
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(kTrimmed) - first + 1);
}

// A private file beside the target that takes the whole text, then replaces
// the target in one rename.
bool writeReplacing(const std::string& path, const std::string& text) {
  std::string part = path + ".XXXXXX";
  const int fd = ::mkstemp(part.data());
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = done == text.size() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::getLocalAppDataFolder() {
  std::string folder;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    folder = data;
  } else {
    const std::string home = homeFolder();
    if (home.empty()) return "";
    folder = home + "/.local/share";
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string SettingsStore::settingsFilePath() {
  const std::string folder = getLocalAppDataFolder();
  return folder.empty() ? "" : folder + kFileName;
}

void SettingsStore::loadSettings() {
  if (loaded_) return;
  loaded_ = true;
  settings_.clear();
  if (path_.empty()) return;
  std::ifstream in(path_, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const std::string entry = trim(line);
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    settings_[entry.substr(0, equals)] = FB::URI::urlDecode(entry.substr(equals + 1));
  }
}

std::string SettingsStore::getSetting(const std::string& key) {
  loadSettings();
  const auto found = settings_.find(key);
  return found == settings_.end() ? "" : found->second;
}

void SettingsStore::setSetting(const std::string& key, const std::string& value) {
  loadSettings();
  settings_[key] = value;
  save();
}

void SettingsStore::save() const {
  if (path_.empty()) return;
  std::string text;
  for (const auto& [key, value] : settings_) text += key + "=" + FB::URI::urlEncode(value) + "\r\n";
  // The folder may not exist yet on a fresh account; only its last level is
  // made, privately.
  if (const std::size_t slash = path_.rfind('/'); slash != std::string::npos && slash > 0)
    ::mkdir(path_.substr(0, slash).c_str(), 0700);
  writeReplacing(path_, text);
}
