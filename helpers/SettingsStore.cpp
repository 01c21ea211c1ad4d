#include "helpers/SettingsStore.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include "platform/base/AsciiText.h"
#include "platform/base/utf.h"
#include "platform/fb/URI.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/win/ReplacingFile.h"

namespace {

constexpr char kFileName[] = "QuilvanePlugin.setting";

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
  return "";
}

// A private file beside the target that takes the whole text, then replaces
// the target in one rename once it is on the disk.
bool writeReplacing(const std::u16string& path, const std::string& text) {
  win::ReplacingFile file =
      win::ReplacingFile::create(path, path + u".qvpart", win::ReplacingFile::Mode::Private);
  return file.isOpen() && file.write(text.data(), text.size()) &&
         file.commit(win::ReplacingFile::Durability::Synced);
}

enum class FileRead { Whole, Missing, Refused };

// The whole text of the settings file, read without waiting on a pipe and
// never past the cap.
FileRead readSettingsFile(const std::u16string& path, std::string& text) {
  win::File file = win::File::open(path, win::File::Access::Read);
  if (!file.isOpen()) return win::lastError() == ENOENT ? FileRead::Missing : FileRead::Refused;
  const std::optional<std::uint64_t> size = file.size();
  if (!size || *size > SettingsStore::kMaxFileBytes) return FileRead::Refused;
  // One byte more than the size tells a file that grew meanwhile: refused.
  text.resize(static_cast<std::size_t>(*size) + 1);
  const std::optional<std::size_t> got = file.read(text.data(), text.size());
  // A short read is the end of the file, unless a failure shows next.
  char probe = 0;
  if (!got || *got == text.size() || file.read(&probe, 1) != std::optional<std::size_t>(0)) {
    text.clear();
    return FileRead::Refused;
  }
  text.resize(*got);
  return FileRead::Whole;
}

}  // namespace

SettingsStore::SettingsStore(std::string path)
    : path_(std::move(path)), widePath_(base::tryUtf8ToWide(path_)) {}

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
  writable_ = widePath_ && readSettingsFile(*widePath_, text) != FileRead::Refused;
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
  if (!widePath_) return;
  // The folder may not exist yet on a fresh account; only its last level is
  // made, privately.
  if (const std::size_t slash = widePath_->rfind(u'/'); slash != std::u16string::npos && slash > 0)
    win::makeDirectory(widePath_->substr(0, slash), 0700);
  writeReplacing(*widePath_, text);
}
