#pragma once
// The plug-in object's settings: string keys and values kept in one small
// text file per user ("QuilvanePlugin.setting" in the local application-data
// folder), one "key=value" line each with the value URL-encoded, CR LF line
// ends, keys in byte order.  The file is read once, on the first get or set,
// and written back whole on every set; a change another plug-in object made
// meanwhile is overwritten.  Nothing is reported: a file that cannot be read
// reads as empty, one that cannot be written keeps the value in memory only.
//
// The file is replaced in one rename of a fully written private file, so a
// crash or a full disk never leaves it half written.
//
// Only a regular file of at most kMaxFileBytes is read, and opening it never
// waits (a pipe in its place would block the first get for ever).  A name
// that is there but is refused (not a regular file, too large, unreadable)
// reads as empty and is never replaced: what the store did not understand it
// does not overwrite, and its values live in memory only.  So does a path
// that is not UTF-8, which the wide file calls cannot name.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

class SettingsStore {
 public:
  // A few short lines; far more than any real settings file holds.
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  // The store of the file at path; an empty path keeps settings in memory.
  explicit SettingsStore(std::string path = settingsFilePath());

  // "" for a key that is not stored.
  std::string getSetting(const std::string& key);
  void setSetting(const std::string& key, const std::string& value);
  void loadSettings();

  const std::string& path() const { return path_; }

  // $XDG_DATA_HOME, else ~/.local/share, with a final "/"; "" when neither
  // can be found (the store then lives in memory).
  static std::string getLocalAppDataFolder();
  static std::string settingsFilePath();

 private:
  void save() const;

  std::string path_;
  // The path as the file layer takes it; nullopt for a name that is not
  // UTF-8, which wide paths cannot carry: the store then lives in memory.
  std::optional<std::u16string> widePath_;
  bool loaded_ = false;
  bool writable_ = true;  // the file was read whole, or was missing
  std::map<std::string, std::string> settings_;
};
