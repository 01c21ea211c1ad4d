/*
 * Implements narrow Windows-style file calls on top of the wide-path layer and File. copyOut holds
 * the length rule shared by every call that fills a caller's buffer. GetTempFileNameA builds names
 * with tempNameFor and claims a free number by exclusive creation. The system folder lives in one
 * mutex-guarded static.
 */
#include "platform/win/FilesA.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include <unistd.h>

#include "platform/win/Dialogs.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/base/utf.h"

namespace win {
namespace {

constexpr UINT kTempNumbers = 0x10000;

struct SystemFolder {
  std::mutex mutex;
  std::string folder = "/etc";
};

SystemFolder& systemFolder() {
  static SystemFolder s;
  return s;
}

// Copies text with its zero when it fits; else the size needed.
DWORD copyOut(const std::string& text, DWORD size, char* buffer) {
  // Example: "/tmp/" with size 5 returns 6 and writes nothing; with size 6 it copies 6 bytes and
  // returns 5, so a result below size means the text was copied.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

std::string tempNameFor(const std::string& folder, const std::string& prefix, UINT number) {
  char digits[8];
  // Only the low 16 bits count: 0x12345 gives "2345". digits has room for four digits and the
  // zero.
  std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFF);
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  // substr also works for a prefix shorter than three bytes. Folder "/tmp", prefix "capture" and
  // number 0x1A give "/tmp/cap001A.tmp".
  return name + prefix.substr(0, 3) + digits + ".tmp";
}

// CreateNew fails on an existing name, which is what lets the search stop only at a number nobody
// holds.
bool createEmpty(const std::string& path) { return File::openNative(path, File::Access::CreateNew).isOpen(); }

// The wide form of a narrow path; malformed UTF-8 gives nullopt (EINVAL).
std::optional<std::u16string> wide(const char* path) {
  std::optional<std::u16string> result = base::tryUtf8ToWide(path);
  if (!result) setLastError(EINVAL);
  return result;
}

}  // namespace

DWORD GetTempPathA(DWORD size, char* buffer) {
  return copyOut(base::wideToUtf8(tempFolder()), size, buffer);
}

UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out) {
  if (!folder || !prefix || !out) {
    setLastError(EINVAL);
    return 0;
  }
  auto fits = [](const std::string& name) { return name.size() + 1 <= MAX_PATH; };
  if (unique != 0) {
    const std::string name = tempNameFor(folder, prefix, unique);
    if (!fits(name)) return setLastError(ENAMETOOLONG), 0;
    std::memcpy(out, name.c_str(), name.size() + 1);
    // The result is masked to 16 bits like the name, so unique 0x10001 returns 1.
    return unique & 0xFFFF;
  }
  // A random start keeps concurrent callers from walking the same numbers;
  // exclusive creation settles any collision left.  Number 0 means "make
  // one", so it is never handed out.
  const UINT start = std::random_device{}() % kTempNumbers;
  for (UINT step = 0; step < kTempNumbers; ++step) {
    const UINT number = (start + step) % kTempNumbers;
    if (number == 0) continue;
    const std::string name = tempNameFor(folder, prefix, number);
    if (!fits(name)) return setLastError(ENAMETOOLONG), 0;
    if (createEmpty(name)) {
      std::memcpy(out, name.c_str(), name.size() + 1);
      return number;
    }
    // Any failure other than a taken name, such as a missing folder or no permission, ends the
    // search at once. When every number is taken, the loop ends with 0 and EEXIST.
    if (lastError() != EEXIST) return 0;
  }
  return 0;
}

DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart) {
  if (!path || !*path) {
    setLastError(EINVAL);
    return 0;
  }
  std::string absolute = path;
  if (absolute.front() != '/') {
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size())) return failFromErrno(), 0;
    absolute = std::string(cwd.data()) + "/" + absolute;
  }
  // Resolve "." and ".." by the text alone; a trailing separator stays.
  std::vector<std::string> parts;
  // Parsing starts after the leading slash. "/a/./b/../c/" splits into a, ., b, .., c and an empty
  // part, which leaves a and c, and the trailing slash gives "/a/c/".
  std::size_t pos = 1;
  while (pos <= absolute.size()) {
    const std::size_t next = std::min(absolute.find('/', pos), absolute.size());
    const std::string part = absolute.substr(pos, next - pos);
    if (part == "..") {
      // A ".." at the root is dropped, so "/.." gives "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty() || absolute.back() == '/') full += "/";
  const DWORD result = copyOut(full, size, buffer);
  // Set only when the copy succeeded; a result ending in "/" gets nullptr because it names no
  // file.
  if (filePart && buffer && result < size) {
    const std::size_t slash = full.rfind('/');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return result;
}

UINT GetSystemWindowsDirectoryA(char* buffer, UINT size) {
  auto& s = systemFolder();
  const std::lock_guard lock(s.mutex);
  return copyOut(s.folder, size, buffer);
}

void setSystemWindowsDirectory(std::string folder) {
  auto& s = systemFolder();
  const std::lock_guard lock(s.mutex);
  s.folder = folder.empty() ? "/etc" : std::move(folder);
}

BOOL CopyFileA(const char* existing, const char* target, BOOL failIfExists) {
  if (!existing || !target) return setLastError(EINVAL), 0;
  const std::optional<std::u16string> from = wide(existing), toPath = wide(target);
  if (!from || !toPath) return 0;
  File in = File::open(*from, File::Access::Read);
  if (!in.isOpen()) return 0;
  const std::u16string& to = *toPath;
  if (failIfExists && entryExists(to)) return setLastError(EEXIST), 0;
  File out = File::open(to, File::Access::CreateTruncate);
  if (!out.isOpen()) return 0;
  std::vector<char> block(1 << 16);
  for (;;) {
    const std::optional<std::size_t> got = in.read(block.data(), block.size());
    if (!got) break;
    // A read of 0 bytes is the end of the source, so the copy is complete and the target is kept.
    if (*got == 0) return 1;
    const std::optional<std::size_t> put = out.write(block.data(), *got);
    if (!put || *put != *got) break;
  }
  // Keep the reason: removing the partial copy must not replace it.
  const std::uint32_t reason = lastError();
  out.close();
  removeFile(to);
  // A short write that left no error code still fails, with EIO.
  setLastError(reason ? reason : EIO);
  return 0;
}

BOOL DeleteFileA(const char* path) {
  if (!path) return setLastError(EINVAL), 0;
  const std::optional<std::u16string> name = wide(path);
  return name && removeFile(*name) ? 1 : 0;
}

}  // namespace win
