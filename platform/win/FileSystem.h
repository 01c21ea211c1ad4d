#pragma once
// Path-level file-system calls on wide (UTF-16) paths.  A path becomes UTF-8
// only here, at the system call, after the long-path prefix "\\?\" that the
// plug-in's helpers may have put in front is taken off again.  Every call
// reports failure by its result and leaves the reason in win::lastError().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// The one path separator of this platform.
inline constexpr char16_t kPathSeparator = u'/';

// The long-path prefix that callers may put before a path; meaningless here.
inline constexpr std::u16string_view kLongPathPrefix = u"\\\\?\\";

// The path without a leading long-path prefix.
std::u16string_view withoutLongPathPrefix(std::u16string_view path);

// The UTF-8 form of a wide path for a system call, without a leading
// long-path prefix.  nullopt (last error EINVAL) for text that cannot be a
// path: unpaired surrogates or an embedded NUL, which would silently cut the
// name short.
std::optional<std::string> nativePath(std::u16string_view path);

enum class EntryKind { Missing, File, Directory, Other };

// What the name itself is, without following a final symbolic link: a link,
// even a dangling one, is an entry of kind Other.  Missing sets the last error.
EntryKind entryKind(std::u16string_view path);

// True when the name exists in any form (file, folder, link, device).
bool entryExists(std::u16string_view path);

// What the name leads to, following symbolic links: a dangling link is
// Missing (with the last error set), as nothing is there to read.
EntryKind targetKind(std::u16string_view path);

// True when the path is, or leads through a link to, a directory.
bool isDirectory(std::u16string_view path);

// Makes one directory level; fails (EEXIST) when the name already exists.
bool makeDirectory(std::u16string_view path, std::uint32_t mode = 0777);

// Renames atomically, replacing an existing target; the target is never
// removed on its own, so a failure leaves both files as they were.
bool renameReplacing(std::u16string_view from, std::u16string_view to);

// Removes a file (or a link itself, never what it leads to).
bool removeFile(std::u16string_view path);

// As removeFile, on a path already in the system's narrow form (as
// File::openNative): for callers handed such a path, whose name need not
// be UTF-8.
bool removeFileNative(const std::string& native);

// Removes an empty directory; one that still holds entries fails (ENOTEMPTY)
// and stays.
bool removeDirectory(std::u16string_view path);

// The user's temporary folder ($TMPDIR, else /tmp), ending with the separator.
// "" with the last error EILSEQ when $TMPDIR is not valid UTF-8: no other
// folder is used in its place.
std::u16string tempFolder();

}  // namespace win
