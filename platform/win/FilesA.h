#pragma once
// The narrow-path file calls of the capture module: temporary names, full
// paths, the system folder, copying and deleting.  Narrow paths are UTF-8.
// Each call keeps its Windows contract (lengths in bytes without the zero,
// a buffer too small answered with the size needed) and leaves the reason
// of a failure in win::lastError().

#include <string>

#include "platform/base/WinTypes.h"

namespace win {

// The temporary folder ($TMPDIR or /tmp) with its trailing separator.
// Gives the length written; when it does not fit, the size needed with the
// zero, and nothing is written.
DWORD GetTempPathA(DWORD size, char* buffer);

// `folder` + the first three bytes of `prefix` + four upper-case hex digits +
// ".tmp", into a buffer of MAX_PATH bytes.  With `unique` 0 a free number is
// found and the file is created empty, exclusively (0600, never through a
// link); otherwise the name is only formed.  Gives the number, 0 on failure.
UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out);

// The absolute form of a path: relative to the working folder, with "." and
// ".." resolved by the text alone, as the platform does.  Gives the length,
// or the size needed when the buffer is too small; 0 on failure.
DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart);

// The system's own folder, whose files the capture module does not measure
// for a page: here "/etc", where this system keeps its configuration and
// secrets (no trailing separator, as on Windows).  Same length rule as
// GetTempPathA.
UINT GetSystemWindowsDirectoryA(char* buffer, UINT size);
// Tests and the page host may point it elsewhere; empty restores "/etc".
void setSystemWindowsDirectory(std::string folder);

// Copies the file in blocks; with failIfExists an existing target is an
// error, otherwise it is replaced.  A failed copy removes what it wrote.
BOOL CopyFileA(const char* existing, const char* target, BOOL failIfExists);
BOOL DeleteFileA(const char* path);

}  // namespace win
