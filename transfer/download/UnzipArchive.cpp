#include "transfer/download/UnzipArchive.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <minizip/unzip.h>

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "helpers/DecimalText.h"
#include "transfer/download/ZipEntryNames.h"

namespace {

constexpr std::size_t kMinBuffer = 8192;
constexpr std::size_t kMaxBuffer = 0xA00000;
// Results of an entry besides minizip's own.
constexpr int kEntryFileError = UNZ_INTERNALERROR;  // output file or buffer
constexpr int kEntryRefused = UNZ_PARAMERROR;       // encrypted, stopped, short
constexpr int kPartAttempts = 1000;

struct ArchiveCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

int failWith(int result, std::uint32_t error) {
  win::setLastError(error);
  return result;
}

bool failed(std::uint32_t error) {
  win::setLastError(error);
  return false;
}

// A new file beside an entry's output that takes the entry's data; it
// replaces the output only when committed, and is removed otherwise.  It is
// made as any file the user keeps (the umask decides), like a download.
class PartFile {
 public:
  explicit PartFile(const std::u16string& output) {
    for (int attempt = 0; attempt < kPartAttempts; ++attempt) {
      std::u16string candidate = output + u".qvpart";
      if (attempt > 0) {
        std::string digits(".");
        appendDecimal(digits, static_cast<std::uint64_t>(attempt));
        candidate.append(digits.begin(), digits.end());
      }
      file_ = win::File::open(toLongPath(candidate), win::File::Access::CreateNewOrdinary);
      if (file_.isOpen()) {
        path_ = std::move(candidate);
        return;
      }
      if (win::lastError() != EEXIST) return;
    }
  }
  ~PartFile() {
    if (path_.empty()) return;
    file_.close();
    const std::uint32_t kept = win::lastError();  // the caller reports the first failure
    win::removeFile(toLongPath(path_));
    win::setLastError(kept);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool isOpen() const { return file_.isOpen(); }
  bool write(const void* bytes, std::size_t count) { return file_.write(bytes, count).value_or(0) == count; }
  bool commit(const std::u16string& output) {
    file_.close();
    if (!win::renameReplacing(toLongPath(path_), toLongPath(output))) return false;
    path_.clear();
    return true;
  }

 private:
  std::u16string path_;
  win::File file_;
};

// Closes the archive's current entry unless closed explicitly, so every
// early return leaves minizip ready for the next entry.
class OpenEntry {
 public:
  explicit OpenEntry(void* zip) : zip_(zip) {}
  ~OpenEntry() {
    if (zip_) unzCloseCurrentFile(zip_);
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  int close() { return unzCloseCurrentFile(std::exchange(zip_, nullptr)); }

 private:
  void* zip_;
};

class EntryWalk {
 public:
  EntryWalk(void* zip, const std::u16string& archive, std::u16string folder, std::vector<char>& buffer,
            const std::string& charset, TUnzipObserver& observer)
      : zip_(zip), archive_(archive), folder_(std::move(folder)), buffer_(buffer), charset_(charset),
        observer_(observer) {
    if (!folder_.empty() && folder_.back() != win::kPathSeparator) folder_.push_back(win::kPathSeparator);
  }

  // 0 when the current entry is extracted (or skipped, or a folder entry).
  int extractCurrent() {
    unz_file_info64 info{};
    if (const int r = unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0)) return failWith(r, EIO);
    // The name is read with its real length: it may be far longer than any
    // fixed buffer, and it carries no terminating zero of its own.
    std::string name(info.size_filename, '\0');
    if (!name.empty()) {
      if (const int r = unzGetCurrentFileInfo64(zip_, &info, name.data(), name.size(), nullptr, 0, nullptr, 0))
        return failWith(r, EIO);
    }
    if (name.empty()) return 0;
    if (name.back() == '/' || name.back() == '\\') return makeFolderEntry(std::move(name));
    std::u16string output;
    if (!outputPath(name, output)) return failWith(kEntryFileError, win::lastError());
    if (output == archive_) return 0;
    return writeEntry(info, output);
  }

 private:
  std::u16string level(std::string bytes) const {
    replacePathChars(bytes);
    return safeNameLevel(decodeEntryName(bytes, charset_));
  }

  int makeFolderEntry(std::string name) {
    std::u16string path = uniqueLocalName(names_, folder_ + level(std::move(name)));
    ensureDirectory(path);  // a folder that cannot be made fails its first file
    return 0;
  }

  // All of an entry's folders become one level under the extraction folder.
  bool outputPath(const std::string& name, std::u16string& output) {
    const std::size_t separator = name.find_last_of("/\\");
    std::u16string where = folder_;
    if (separator != std::string::npos && separator > 0) {
      where = uniqueLocalName(names_, folder_ + level(name.substr(0, separator)));
      if (!ensureDirectory(where)) return false;
    }
    const std::size_t leaf = separator == std::string::npos ? 0 : separator + 1;
    output = where + level(name.substr(leaf));
    return true;
  }

  int writeEntry(const unz_file_info64& info, const std::u16string& output) {
    // Without a password an encrypted entry can only inflate garbage.
    if (info.flag & 1) return failWith(kEntryRefused, ENOTSUP);
    if (const int r = unzOpenCurrentFile(zip_)) return failWith(r, EIO);
    OpenEntry entry(zip_);
    PartFile part(output);
    if (!part.isOpen()) return kEntryFileError;
    std::uint64_t written = 0;
    for (;;) {
      if (observer_.unzipStopRequested()) return failWith(kEntryRefused, ECANCELED);
      const int n = unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
      if (n < 0) return failWith(n, EIO);
      if (n == 0) break;
      if (!part.write(buffer_.data(), static_cast<std::size_t>(n))) return UNZ_ERRNO;
      written += static_cast<std::uint64_t>(n);
    }
    // minizip checks the CRC only of an entry read to its announced end, so
    // a short entry has to be caught here.
    if (written != info.uncompressed_size) return failWith(kEntryRefused, EIO);
    if (const int r = entry.close()) return failWith(r, EIO);
    if (!part.commit(output)) return UNZ_ERRNO;
    return 0;
  }

  void* zip_;
  const std::u16string& archive_;
  std::u16string folder_;
  std::vector<char>& buffer_;
  const std::string& charset_;
  TUnzipObserver& observer_;
  TUniqueNameMap names_;
};

// minizip refuses an archive that holds only its end record, which is what a
// zip of no entries is; such an archive extracts to nothing.
bool isEmptyArchive(const std::u16string& archivePath) {
  constexpr std::size_t kEndRecord = 22;
  win::File file = win::File::open(toLongPath(archivePath), win::File::Access::Read);
  if (!file.isOpen()) return false;
  unsigned char record[kEndRecord];
  const auto size = file.size();
  if (!size || file.read(record, kEndRecord).value_or(0) != kEndRecord) return false;
  const auto field = [&](std::size_t at) { return static_cast<unsigned>(record[at] | record[at + 1] << 8); };
  return record[0] == 'P' && record[1] == 'K' && record[2] == 5 && record[3] == 6 && field(8) == 0 &&
         field(10) == 0 && *size == kEndRecord + field(20);
}

}  // namespace

std::size_t unzipBufferSize(std::uint64_t blockSize) {
  if (blockSize < kMinBuffer) return kMinBuffer;
  return blockSize > kMaxBuffer ? kMaxBuffer : static_cast<std::size_t>(blockSize);
}

void* openFileWideLongPath(void*, const void* path, int mode) {
  if (path == nullptr) return nullptr;
  int flags = 0;
  const char* streamMode = nullptr;
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
    flags = O_RDONLY, streamMode = "rb";
  } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
    flags = O_RDWR, streamMode = "r+b";
  } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
    flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, streamMode = "w+b";
  } else {
    return nullptr;
  }
  const auto native = win::nativePath(toLongPath(static_cast<const char16_t*>(path)));
  if (!native) return nullptr;
  // O_NONBLOCK keeps a pipe from blocking the open before it is refused.
  const int fd = ::open(native->c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    win::failFromErrno();
    return nullptr;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    win::failFromErrno();
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    win::setLastError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    ::close(fd);
    return nullptr;
  }
  FILE* stream = ::fdopen(fd, streamMode);
  if (stream == nullptr) {
    win::failFromErrno();
    ::close(fd);
  }
  return stream;
}

bool unzipArchiveToFolder(const std::u16string& archivePath, const std::u16string& folder, std::uint64_t blockSize,
                          TUnzipObserver& observer, const std::string& charset) {
  zlib_filefunc64_def functions{};
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = openFileWideLongPath;
  win::setLastError(0);
  const Archive zip(unzOpen2_64(archivePath.c_str(), &functions));
  if (!zip) {
    if (isEmptyArchive(archivePath)) return true;
    return failed(win::lastError() != 0 ? win::lastError() : EIO);
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return failed(EIO);

  // One buffer serves every entry of the walk.
  std::vector<char> buffer;
  try {
    buffer.resize(unzipBufferSize(blockSize));
  } catch (const std::bad_alloc&) {
    return failed(ENOMEM);
  }
  EntryWalk walk(zip.get(), archivePath, folder, buffer, charset, observer);
  const std::uint64_t count = global.number_entry;
  int result = UNZ_OK;
  for (std::uint64_t i = 0; i < count;) {
    observer.onUnzipProgress(i, count);
    if ((result = walk.extractCurrent()) != UNZ_OK) break;
    if (++i < count && (result = unzGoToNextFile(zip.get())) != UNZ_OK) {
      win::setLastError(EIO);
      break;
    }
  }
  return result == UNZ_OK;
}
