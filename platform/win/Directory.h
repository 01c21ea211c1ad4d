#pragma once
// An open folder: one descriptor, owned, closed on destruction.  Every name
// given to its members is one level directly inside it (no separator, never
// "." or "..": EINVAL), and no member follows a symbolic link at that name.
// So whatever is renamed or replaced around the folder meanwhile, a file
// made or a folder opened through it lands in this folder, never elsewhere.
// Failures leave the reason in win::lastError().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/FileSystem.h"

namespace win {

class File;

class Directory {
 public:
  // Opens the folder at path.  Links on the way, its last level included,
  // are followed: this is the folder the caller names (a folder the user
  // chose may well be reached through one).  Anything but a folder fails
  // (ENOTDIR).
  static Directory open(std::u16string_view path);

  Directory() = default;
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool isOpen() const noexcept { return fd_ >= 0; }

  // A second descriptor of the same folder, for an owner of its own.
  Directory duplicate() const;

  // Opens the folder `name` inside this one.  A link there is refused
  // (ELOOP), even one that leads to a folder; a file too (ENOTDIR).
  Directory openChild(std::u16string_view name) const;

  // Makes the folder `name` inside this one; EEXIST when the name exists in
  // any form.
  bool makeChild(std::u16string_view name, std::uint32_t mode = 0777) const;

  // What the name itself is (a link is Other); Missing sets the last error.
  EntryKind entryKind(std::u16string_view name) const;
  bool entryExists(std::u16string_view name) const { return entryKind(name) != EntryKind::Missing; }

  // Renames `from` to `to` inside this folder in one step, replacing `to`.
  bool rename(std::u16string_view from, std::u16string_view to) const;

  // Removes the file (or the link itself) `name`.
  bool removeFile(std::u16string_view name) const;

 private:
  friend class File;
  explicit Directory(int fd) noexcept : fd_(fd) {}
  void close() noexcept;

  int fd_ = -1;
};

// The system's form of one level name for a Directory member; nullopt
// (EINVAL) for anything that is not a single level.
std::optional<std::string> nativeLevel(std::u16string_view name);

}  // namespace win
