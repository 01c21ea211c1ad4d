#pragma once
// Names of local files and folders: long paths, unique names,
// folder creation, replacing moves and existence tests.  Wide (UTF-16)
// paths, "/" as the separator.  Failures are reported by result (false or
// an empty path) with the reason in win::lastError(); nothing throws.  No
// shared state: any thread may call these.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// The path unchanged below 260 UTF-16 units, else the long-path prefix
// "\\?\" followed by the path (a prefix already there is not looked for).
// The file calls take the prefix off again.
std::u16string toLongPath(std::u16string_view path);

// Requested path → name handed out, kept by the caller across one job.
using TUniqueNameMap = std::map<std::u16string, std::u16string>;

// The first free name among the requested path, then the path followed by
// ".1", ".2" and so on (after the whole name: a.txt, a.txt.1).  A name asked
// for before gets its earlier answer without a disk test.  A candidate is
// free when nothing exists under it and the map has not handed it out
// already, so answers for different requests never collide.
std::u16string uniqueLocalName(TUniqueNameMap& names, const std::u16string& requested);

// As uniqueLocalName, with the test of whether something exists under a
// candidate given by the caller (names inside a folder held open).
using TNameExists = std::function<bool(const std::u16string&)>;
std::u16string uniqueLocalName(TUniqueNameMap& names, const std::u16string& requested, const TNameExists& exists);

// Makes the last folder level of path (a missing parent is a failure) and
// appends "/" when missing.  True only when path is, or now is, a folder: a
// file of that name is a failure.  On failure path is unchanged.
bool ensureDirectory(std::u16string& path);

// Renames source to target in one atomic step, replacing the target.  The
// target is never removed first, so a failed move loses neither file.
bool moveFileReplacing(std::u16string_view source, std::u16string_view target);

// True when anything exists under the path (file, folder, link).
bool fileExists(std::u16string_view path);

// The longest name of one folder level, in bytes as the file system counts
// them (UTF-8).
inline constexpr std::size_t kMaxNameBytes = 255;

// The path with a suffix after its last level ("a/b.pdf" + ".qvtmp").  When
// the last level fits the file system but would not with the suffix, the
// level is cut instead and tagged with a hash of the whole level, so the
// same path always gives the same name and different paths practically
// never share one ("<first bytes>~<16 hex digits><suffix>").  A level that
// is too long already keeps its full name: creating it then fails as the
// name itself would.
std::u16string suffixedLocalName(std::u16string_view path, std::u16string_view suffix);

// The name of a download in progress: the path followed by ".qvtmp", cut as
// suffixedLocalName says for names of 250 to 255 bytes, so that a later
// resumed download finds it again.
std::u16string tempDownloadName(std::u16string_view path);

// A path (or name) for a file that must never be taken for a download in
// progress, nor replace one: one that ends in ".qvtmp" gets ".1" after it.
std::u16string notTempDownloadName(std::u16string path);
