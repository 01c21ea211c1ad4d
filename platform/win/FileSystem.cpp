/*
 * Converts wide paths to UTF-8 and wraps stat, lstat, mkdir, rename, unlink and rmdir, leaving the
 * reason for any failure in the thread's last error. Each path call first goes through nativePath,
 * which strips the long-path prefix and refuses an embedded NUL or malformed UTF-16. The kind
 * queries share kindOf and differ only in whether a final link is followed.
 */
#include "platform/win/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/utf.h"
#include "platform/win/LastError.h"

namespace win {

std::u16string_view withoutLongPathPrefix(std::u16string_view path) {
  // Only one leading prefix is removed, so a doubled prefix keeps its second copy.
  if (path.starts_with(kLongPathPrefix)) path.remove_prefix(kLongPathPrefix.size());
  return path;
}

std::optional<std::string> nativePath(std::u16string_view path) {
  path = withoutLongPathPrefix(path);
  // Checked before conversion because c_str() would end the name at the first zero, and the call
  // would act on a shorter path.
  if (path.find(u'\0') != std::u16string_view::npos) {
    setLastError(EINVAL);
    return std::nullopt;
  }
  std::optional<std::string> native = base::tryWideToUtf8(path);
  if (!native) setLastError(EINVAL);
  return native;
}

namespace {

// The kind of the name, through a final link or not.
EntryKind kindOf(std::u16string_view path, bool followLink) {
  // A path that cannot be converted counts as Missing, with nativePath's EINVAL as the reason
  // rather than an errno from stat.
  const auto native = nativePath(path);
  if (!native) return EntryKind::Missing;
  struct stat st{};
  if ((followLink ? ::stat(native->c_str(), &st) : ::lstat(native->c_str(), &st)) != 0) {
    failFromErrno();
    return EntryKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

}  // namespace

EntryKind entryKind(std::u16string_view path) { return kindOf(path, false); }

EntryKind targetKind(std::u16string_view path) { return kindOf(path, true); }

bool entryExists(std::u16string_view path) { return entryKind(path) != EntryKind::Missing; }

bool isDirectory(std::u16string_view path) {
  switch (targetKind(path)) {
    case EntryKind::Directory: return true;
    case EntryKind::Missing: return false;
    // A file, a device or anything else that exists gets ENOTDIR, so a caller can tell it apart
    // from a missing name.
    default: setLastError(ENOTDIR); return false;
  }
}

bool makeDirectory(std::u16string_view path, std::uint32_t mode) {
  const auto native = nativePath(path);
  if (!native) return false;
  if (::mkdir(native->c_str(), static_cast<mode_t>(mode)) != 0) return failFromErrno();
  return true;
}

bool renameReplacing(std::u16string_view from, std::u16string_view to) {
  const auto nativeFrom = nativePath(from);
  const auto nativeTo = nativePath(to);
  if (!nativeFrom || !nativeTo) return false;
  if (::rename(nativeFrom->c_str(), nativeTo->c_str()) != 0) return failFromErrno();
  return true;
}

bool removeFile(std::u16string_view path) {
  const auto native = nativePath(path);
  return native && removeFileNative(*native);
}

// failFromErrno always returns false, so the || only records errno on failure.
bool removeFileNative(const std::string& native) { return ::unlink(native.c_str()) == 0 || failFromErrno(); }

bool removeDirectory(std::u16string_view path) {
  const auto native = nativePath(path);
  if (!native) return false;
  if (::rmdir(native->c_str()) != 0) return failFromErrno();
  return true;
}

std::u16string tempFolder() {
  std::u16string folder = u"/tmp";
  const char* fromEnv = std::getenv("TMPDIR");
  if (fromEnv != nullptr && *fromEnv != '\0') {
    std::optional<std::u16string> wide = base::tryUtf8ToWide(fromEnv);
    if (!wide) {
      // Wide paths cannot carry it, and another folder in its place would
      // put the user's files where they did not ask for them.
      setLastError(EILSEQ);
      return u"";
    }
    folder = std::move(*wide);
  }
  // folder is never empty here, because a nonempty TMPDIR converts to nonempty text: "/tmp"
  // becomes "/tmp/", while "/var/tmp/" stays as it is.
  if (folder.back() != kPathSeparator) folder.push_back(kPathSeparator);
  return folder;
}

}  // namespace win
