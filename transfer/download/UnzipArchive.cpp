#include "transfer/download/UnzipArchive.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <zip.h>

#include "platform/win/Directory.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/win/ReplacingFile.h"
#include "transfer/download/ArchiveSource.h"
#include "transfer/download/ZipEntryNames.h"
#include "transfer/download/ZipUtf8Marks.h"

namespace {

constexpr std::size_t kMinBuffer = 8192;
constexpr std::size_t kMaxBuffer = 0xA00000;

struct ArchiveCloser {
  // Read only: nothing to write back.
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

bool failed(std::uint32_t error) {
  win::setLastError(error);
  return false;
}

// The system's reason for a libzip failure: its own errno when it has one,
// else what the kind of failure comes closest to.
bool failedWith(const zip_error_t* error) {
  if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) > 0)
    return failed(static_cast<std::uint32_t>(zip_error_code_system(error)));
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_MEMORY: return failed(ENOMEM);
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_MULTIDISK: return failed(ENOTSUP);
    default: return failed(EIO);  // data that does not read or check out
  }
}

class EntryWalk {
 public:
  EntryWalk(zip_t* zip, const std::u16string& archive, const win::Directory& root, std::u16string folder,
            std::vector<char>& buffer, const std::string& charset, TUnzipObserver& observer)
      : zip_(zip), archive_(archive), root_(root), folder_(std::move(folder)), buffer_(buffer), charset_(charset),
        observer_(observer) {
    if (!folder_.empty() && folder_.back() != win::kPathSeparator) folder_.push_back(win::kPathSeparator);
  }

  // True when the entry is extracted (or skipped, or a folder entry).
  bool extract(zip_uint64_t index) {
    // Raw: the bytes as the archive holds them, whatever their charset; a
    // zero byte inside a name reads as a blank.  No fixed buffer: a name
    // may be far longer than any.
    const char* raw = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return failedWith(zip_get_error(zip_));
    std::string name(raw);
    if (name.empty()) return true;
    utf8_ = markedUtf8(index, raw);
    if (name.back() == '/' || name.back() == '\\') return makeFolderEntry(name);
    const std::size_t separator = name.find_last_of("/\\");
    const std::size_t leafAt = separator == std::string::npos ? 0 : separator + 1;
    // An output named like a download in progress would replace that
    // download's file under it, which the download would then report done.
    const std::u16string leaf = notTempDownloadName(level(name.substr(leafAt)));
    if (separator == std::string::npos || separator == 0) {
      if (folder_ + leaf == archive_) return true;
      return writeEntry(index, root_, leaf);
    }
    // All of an entry's folders become one level under the extraction folder.
    const std::u16string chosen = chosenFolder(name.substr(0, separator));
    if (folder_ + chosen + win::kPathSeparator + leaf == archive_) return true;
    const win::Directory where = openFolder(chosen);
    return where.isOpen() && writeEntry(index, where, leaf);
  }

 private:
  // libzip gives a name unchanged under its strict reading only when the
  // archive marks it as UTF-8 (or it is plain ASCII, where every reading
  // agrees); any other name it converts from code page 437.
  bool markedUtf8(zip_uint64_t index, const char* raw) const {
    const char* strict = zip_get_name(zip_, index, ZIP_FL_ENC_STRICT);
    return strict != nullptr && std::strcmp(strict, raw) == 0;
  }

  std::u16string level(std::string bytes) const {
    replacePathChars(bytes);
    return safeNameLevel(decodeEntryName(bytes, charset_, utf8_));
  }

  // The folder level the directory bytes land in: free on disk when first
  // asked for, the same for every later entry of the directory.
  std::u16string chosenFolder(const std::string& bytes) {
    return uniqueLocalName(names_, level(bytes), [this](const std::u16string& name) { return root_.entryExists(name); });
  }

  bool makeFolderEntry(const std::string& name) {
    root_.makeChild(chosenFolder(name));  // a folder that cannot be made fails its first file
    return true;
  }

  // Opened afresh by name for each entry, and never through a link: a
  // folder swapped for a link between two entries must not take the second.
  win::Directory openFolder(const std::u16string& chosen) const {
    if (!root_.makeChild(chosen) && win::lastError() != EEXIST) return win::Directory();
    return root_.openChild(chosen);
  }

  // The entry goes to a new file beside its output, which replaces the
  // output only once the data checked out.  It is made as any file the user
  // keeps (the umask decides), like a download.
  bool writeEntry(zip_uint64_t index, const win::Directory& where, const std::u16string& leaf) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(zip_, index, 0, &info) != 0) return failedWith(zip_get_error(zip_));
    // Without a password an encrypted entry can only fail.
    if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE) return failed(ENOTSUP);
    const Entry entry(zip_fopen_index(zip_, index, 0));
    if (!entry) return failedWith(zip_get_error(zip_));
    win::ReplacingFile part = win::ReplacingFile::createIn(where, leaf, suffixedLocalName(leaf, u".qvpart"),
                                                           win::ReplacingFile::Mode::Ordinary);
    if (!part.isOpen()) return false;
    std::uint64_t written = 0;
    for (;;) {
      if (observer_.unzipStopRequested()) return failed(ECANCELED);
      // libzip checks the CRC as the data ends, and fails the read that finds a mismatch.
      const zip_int64_t n = zip_fread(entry.get(), buffer_.data(), buffer_.size());
      if (n < 0) return failedWith(zip_file_get_error(entry.get()));
      if (n == 0) break;
      if (!part.write(buffer_.data(), static_cast<std::size_t>(n))) return false;
      written += static_cast<std::uint64_t>(n);
    }
    // A data stream that ends before the size the directory gives passes
    // libzip's reading: it has to be caught here.
    if ((info.valid & ZIP_STAT_SIZE) && written != info.size) return failed(EIO);
    return part.commit(win::ReplacingFile::Durability::Cached);
  }

  zip_t* zip_;
  const std::u16string& archive_;
  const win::Directory& root_;  // the extraction folder, held open
  std::u16string folder_;       // its path, ending in the separator
  std::vector<char>& buffer_;
  const std::string& charset_;
  TUnzipObserver& observer_;
  TUniqueNameMap names_;  // directory level asked for -> level chosen
  bool utf8_ = false;     // the current entry's name is marked as UTF-8
};

struct SourceCloser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceCloser>;

// Read only; an archive that opens takes the source over.
zip_t* openFrom(Source& source, zip_error_t* error) {
  zip_t* zip = zip_open_from_source(source.get(), ZIP_RDONLY, error);
  if (zip != nullptr) source.release();
  return zip;
}

Archive openArchive(const std::u16string& path) {
  win::File file = openFileWideLongPath(path);
  if (!file.isOpen()) return nullptr;
  zip_error_t error;
  zip_error_init(&error);
  // The source owns the file from here.
  Source source(archiveSource(std::move(file), &error));
  zip_t* zip = source ? openFrom(source, &error) : nullptr;
  // libzip refuses the whole archive for one name falsely marked as UTF-8;
  // such names go by the charset, so the archive is read without the marks.
  if (zip == nullptr && source && zip_error_code_zip(&error) == ZIP_ER_INCONS) {
    if (zip_source_t* unmarked = withoutFalseUtf8Marks(source.get())) {
      source.release();  // the unmarked source owns it now
      source.reset(unmarked);
      zip_error_fini(&error);
      zip_error_init(&error);
      zip = openFrom(source, &error);
    }
  }
  if (zip == nullptr) failedWith(&error);
  zip_error_fini(&error);
  return Archive(zip);
}

}  // namespace

std::size_t unzipBufferSize(std::uint64_t blockSize) {
  if (blockSize < kMinBuffer) return kMinBuffer;
  return blockSize > kMaxBuffer ? kMaxBuffer : static_cast<std::size_t>(blockSize);
}

win::File openFileWideLongPath(std::u16string_view path) {
  return win::File::open(toLongPath(path), win::File::Access::Read);
}

bool unzipArchiveToFolder(const std::u16string& archivePath, const std::u16string& folder, std::uint64_t blockSize,
                          TUnzipObserver& observer, const std::string& charset) {
  win::setLastError(0);
  const Archive zip = openArchive(archivePath);
  if (!zip) return false;
  const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
  if (entries < 0) return failedWith(zip_get_error(zip.get()));

  // One buffer serves every entry of the walk.
  std::vector<char> buffer;
  try {
    buffer.resize(unzipBufferSize(blockSize));
  } catch (const std::bad_alloc&) {
    return failed(ENOMEM);
  }
  const auto count = static_cast<std::uint64_t>(entries);
  if (count == 0) return true;
  // Every output is made relative to the folder held open, so nothing is
  // written outside it, whatever is renamed meanwhile.
  const win::Directory root = win::Directory::open(folder);
  if (!root.isOpen()) return false;
  EntryWalk walk(zip.get(), archivePath, root, folder, buffer, charset, observer);
  for (std::uint64_t i = 0; i < count; ++i) {
    observer.onUnzipProgress(i, count);
    if (!walk.extract(i)) return false;
  }
  return true;
}
