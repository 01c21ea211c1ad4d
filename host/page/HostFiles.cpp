#include "host/page/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptError.h"

namespace qvhost {

namespace {

[[noreturn]] void raiseSystemError(const std::string& what, const std::string& path, int error) {
  raise(ErrorKind::Error, what + " " + path + ": " + std::strerror(error));
}

// A file descriptor closed when it goes.
class File {
 public:
  File(const std::string& path, int flags, mode_t mode = 0) : fd_(open(path.c_str(), flags | O_CLOEXEC, mode)) {}
  explicit File(int fd) : fd_(fd) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int fd() const { return fd_; }
  // Closes now, for the error a write may report only then.
  bool closeNow() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// Reads up to size bytes at offset; fewer at the end of the file.
std::size_t readAt(const File& file, char* data, std::size_t size, off_t offset, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(file.fd(), data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseSystemError("cannot read", path, errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

JSValueRef fsRead(NativeCall& call) {
  const std::string path = call.text(0);
  const File file(path, O_RDONLY);
  if (file.fd() < 0) raiseSystemError("cannot open", path, errno);
  std::string bytes;
  char block[65536];
  for (off_t offset = 0;;) {
    const std::size_t n = readAt(file, block, sizeof block, offset, path);
    bytes.append(block, n);
    offset += static_cast<off_t>(n);
    if (n < sizeof block) break;
  }
  std::u16string units(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
  return makeString(call.ctx(), units);
}

void writeAll(File& file, const std::string& bytes, const std::string& path) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseSystemError("cannot write", path, errno);
    done += static_cast<std::size_t>(n);
  }
  if (!file.closeNow()) raiseSystemError("cannot write", path, errno);
}

// A write through a link writes the file it leads to, as opening the link
// for writing would: the link stays.
std::string writeTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// A new file of a name no other has, in the target's folder, so that a
// rename moves it over the target; the name is short, whatever the
// target's length.
std::pair<std::string, int> createBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  static std::uint64_t counter = 0;
  for (int attempt = 0;; ++attempt) {
    const std::string name = folder + ".qvhost-write-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return {name, fd};
  }
}

// The bytes go into a new file beside the target, which is renamed over it
// only once every byte is written: a write that fails (a full disk, a
// quota) leaves the old file as it was.  The replacement keeps the old
// file's permissions (and a file this user may not write stays refused); a
// new file gets 0644, less the umask.  A device or a pipe is written in
// place.
void replaceFile(const std::string& path, const std::string& bytes) {
  const std::string target = writeTarget(path);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && access(target.c_str(), W_OK) != 0) raiseSystemError("cannot create", path, errno);
  if (exists && !S_ISREG(old.st_mode)) {
    File file(target, O_WRONLY | O_TRUNC);
    if (file.fd() < 0) raiseSystemError("cannot create", path, errno);
    return writeAll(file, bytes, path);
  }
  auto [part, fd] = createBeside(target);
  if (fd < 0) raiseSystemError("cannot create", path, errno);
  File file(fd);
  try {
    if (exists && fchmod(file.fd(), old.st_mode & 07777) != 0) raiseSystemError("cannot write", path, errno);
    writeAll(file, bytes, path);
    if (rename(part.c_str(), target.c_str()) != 0) raiseSystemError("cannot write", path, errno);
  } catch (...) {
    unlink(part.c_str());
    throw;
  }
}

JSValueRef fsWrite(NativeCall& call) {
  const std::string path = call.text(0);
  if (!call.isString(1)) raise(ErrorKind::TypeError, "argument 2 must be text");
  const JsString text = JsString::adopt(JSValueToStringCopy(call.ctx(), call.arg(1), nullptr));
  std::string bytes;
  bytes.reserve(text.units().size());
  for (const char16_t u : text.units()) {
    if (u > 0xFF) raise(ErrorKind::RangeError, "host.fs.write takes a binary string (units below 256)");
    bytes += static_cast<char>(u);
  }
  replaceFile(path, bytes);
  return call.undefined();
}

// host.fs.bytes(path, offset, length): up to length bytes from offset as a
// Uint8Array, fewer at the end of the file.  Pages read large files piece
// by piece this way.
JSValueRef fsBytes(NativeCall& call) {
  const std::string path = call.text(0);
  const double offset = call.number(1);
  const double length = call.number(2);
  constexpr double kMaxPiece = 256.0 * 1024 * 1024;
  if (!(offset >= 0 && offset <= 9007199254740991.0) || !(length >= 0 && length <= kMaxPiece))
    raise(ErrorKind::RangeError, "bytes takes an offset and a length of at most 256 MiB");
  const File file(path, O_RDONLY);
  struct stat st {};
  if (file.fd() < 0 || fstat(file.fd(), &st) != 0) raiseSystemError("cannot open", path, errno);
  const double left = std::max(0.0, static_cast<double>(st.st_size) - offset);
  const auto size = static_cast<std::size_t>(std::min(length, left));
  // The engine's own array, which it counts towards collecting: pages read
  // large files a piece at a time, and the pieces' memory comes back.
  JSValueRef exception = nullptr;
  JSObjectRef array = JSObjectMakeTypedArray(call.ctx(), kJSTypedArrayTypeUint8Array, size, &exception);
  rethrowIfSet(call.ctx(), exception);
  if (size == 0) return array;
  auto* bytes = static_cast<char*>(JSObjectGetTypedArrayBytesPtr(call.ctx(), array, nullptr));
  const std::size_t done = readAt(file, bytes, size, static_cast<off_t>(offset), path);
  if (done == size) return array;
  // The file shrank since it was measured: the piece is what is there.
  JSObjectRef buffer = JSObjectGetTypedArrayBuffer(call.ctx(), array, nullptr);
  JSObjectRef piece = JSObjectMakeTypedArrayWithArrayBufferAndOffset(call.ctx(), kJSTypedArrayTypeUint8Array, buffer,
                                                                     0, done, &exception);
  rethrowIfSet(call.ctx(), exception);
  return piece;
}

// host.fs.size(path): the file's size in bytes.
JSValueRef fsSize(NativeCall& call) {
  const std::string path = call.text(0);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) raiseSystemError("cannot stat", path, errno);
  return JSValueMakeNumber(call.ctx(), static_cast<double>(st.st_size));
}

JSValueRef fsExists(NativeCall& call) {
  struct stat st {};
  return JSValueMakeBoolean(call.ctx(), stat(call.text(0).c_str(), &st) == 0);
}

// host.fs.list(folder): the names in a folder, sorted, each folder's name
// followed by "/", as a person looks into a folder.
JSValueRef fsList(NativeCall& call) {
  const std::string path = call.text(0);
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    std::string name = entry.path().filename().string();
    std::error_code kind;
    if (entry.is_directory(kind)) name += '/';
    names.push_back(std::move(name));
  }
  if (error) raiseSystemError("cannot list", path, error.value());
  std::sort(names.begin(), names.end());
  JSObjectRef list = JSObjectMakeArray(call.ctx(), 0, nullptr, nullptr);
  for (std::size_t i = 0; i < names.size(); ++i)
    JSObjectSetPropertyAtIndex(call.ctx(), list, static_cast<unsigned>(i), makeString(call.ctx(), std::string_view(names[i])),
                               nullptr);
  return list;
}

JSValueRef fsTempDir(NativeCall& call) {
  const char* dir = std::getenv("TMPDIR");
  return makeString(call.ctx(), std::string_view(dir && *dir ? dir : "/tmp"));
}

}  // namespace

JSObjectRef makeFilesObject(JSContextRef ctx) {
  return makeObject(ctx, {{"read", native<fsRead>},
                          {"write", native<fsWrite>},
                          {"bytes", native<fsBytes>},
                          {"size", native<fsSize>},
                          {"exists", native<fsExists>},
                          {"list", native<fsList>},
                          {"tempDir", native<fsTempDir>}});
}

}  // namespace qvhost
