#include "helpers/SettingsStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <cstdint>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/AsciiText.h"
#include "platform/fb/URI.h"

namespace {

constexpr char kFileName[] = "QuilvanePlugin.setting";

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
  return "";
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

enum class FileRead { Whole, Missing, Refused };

// The whole text of the settings file, read without waiting on a pipe and
// never past the cap.
FileRead readSettingsFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Refused;
  struct stat st{};
  FileRead result = FileRead::Refused;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= SettingsStore::kMaxFileBytes) {
    // One byte more than the size tells a file that grew meanwhile: refused.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) result = FileRead::Whole;
        break;
      }
      done += static_cast<std::size_t>(n);
      if (done == text.size()) break;
    }
    text.resize(result == FileRead::Whole ? done : 0);
  }
  ::close(fd);
  return result;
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
  std::string text;
  writable_ = readSettingsFile(path_, text) != FileRead::Refused;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view entry = base::trimLineBlanks(std::string_view(text).substr(start, end - start));
    start = end + 1;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    settings_[std::string(entry.substr(0, equals))] = FB::URI::urlDecode(std::string(entry.substr(equals + 1)));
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
  if (path_.empty() || !writable_) return;
  std::string text;
  for (const auto& [key, value] : settings_) text += key + "=" + FB::URI::urlEncode(value) + "\r\n";
  // The folder may not exist yet on a fresh account; only its last level is
  // made, privately.
  if (const std::size_t slash = path_.rfind('/'); slash != std::string::npos && slash > 0)
    ::mkdir(path_.substr(0, slash).c_str(), 0700);
  writeReplacing(path_, text);
}
