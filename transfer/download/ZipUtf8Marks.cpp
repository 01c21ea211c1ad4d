#include "transfer/download/ZipUtf8Marks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/utf.h"
#include "transfer/download/ArchiveSource.h"

namespace {

// The fixed parts of the records read here.
constexpr std::size_t kEndSize = 22;      // end of central directory
constexpr std::size_t kLocatorSize = 20;  // zip64 end locator, just before it
constexpr std::size_t kEnd64Size = 56;    // zip64 end of central directory
constexpr std::size_t kCentralSize = 46;  // central directory record
constexpr std::size_t kLocalSize = 30;    // local header

constexpr std::uint64_t kMaxComment = 0xFFFF;  // what a 16-bit length can give
constexpr std::uint64_t kEscaped32 = 0xFFFFFFFF;
constexpr std::uint64_t kZip64Field = 0x0001;
constexpr unsigned char kUtf8MarkHigh = 0x08;  // bit 11 of the flags, in their second byte
constexpr std::size_t kMaxPatches = std::size_t{1} << 20;

std::uint64_t little(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool hasSignature(const unsigned char* record, const char (&signature)[5]) {
  return std::memcmp(record, signature, 4) == 0;
}

// Whether libzip reads bytes marked as UTF-8 as UTF-8.  It lets some
// malformed forms pass and refuses control characters, so the test is the
// stricter of the two readings: a name refused here and not by libzip goes by
// the charset all the same, as a name marked UTF-8 that does not decode does.
bool readsAsUtf8(std::string_view bytes) {
  const auto control = [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  };
  return std::none_of(bytes.begin(), bytes.end(), control) && base::tryUtf8ToWide(bytes).has_value();
}

// `length` bytes from `offset` read as `byte`.
struct Patch {
  std::uint64_t offset;
  std::uint64_t length;
  unsigned char byte;
};

// The flags of a record with the UTF-8 mark cleared; `flags` is where they lie.
Patch unmarkedFlags(std::uint64_t flagsAt, const unsigned char* flags) {
  return {flagsAt + 1, 1, static_cast<unsigned char>(flags[1] & ~kUtf8MarkHigh)};
}

struct Directory {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t entries;
};

// A directory that lies wholly before `limit` (the record that gives it) and
// has room for its entries.
std::optional<Directory> before(std::uint64_t limit, const Directory& directory) {
  if (directory.offset > limit || directory.size > limit - directory.offset) return std::nullopt;
  if (directory.entries > directory.size / kCentralSize) return std::nullopt;
  return directory;
}

// Ranges of an archive read through its source, opened for the reader's
// life.  A range that does not lie wholly inside the archive fails.  Small
// reads come from a window of the archive, so a walk of many small records
// costs few reads of the source.
class ArchiveReader {
 public:
  explicit ArchiveReader(zip_source_t* source) : source_(source) {
    if (zip_source_open(source_) < 0) return;
    open_ = true;
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_source_stat(source_, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) || info.size > INT64_MAX) return;
    size_ = info.size;
    sized_ = true;
  }
  ~ArchiveReader() {
    if (open_) zip_source_close(source_);
  }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool ok() const { return sized_; }
  std::uint64_t size() const { return size_; }

  bool read(std::uint64_t offset, void* out, std::uint64_t count) {
    if (!sized_ || offset > size_ || count > size_ - offset) return false;
    // An empty field's buffer may be null, which memcpy must never get.
    if (count == 0) return true;
    if (count > kWindow) return load(offset, out, count);
    if (offset < windowAt_ || offset + count > windowAt_ + window_.size()) {
      window_.resize(std::min(kWindow, size_ - offset));
      windowAt_ = offset;
      if (!load(offset, window_.data(), window_.size())) {
        window_.clear();
        return false;
      }
    }
    std::memcpy(out, window_.data() + (offset - windowAt_), count);
    return true;
  }

 private:
  static constexpr std::uint64_t kWindow = 4096;

  bool load(std::uint64_t offset, void* out, std::uint64_t count) {
    if (count == 0) return true;
    if (zip_source_seek(source_, static_cast<zip_int64_t>(offset), SEEK_SET) < 0) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    while (count > 0) {
      const zip_int64_t n = zip_source_read(source_, bytes, count);
      if (n <= 0) return false;
      bytes += n;
      count -= static_cast<std::uint64_t>(n);
    }
    return true;
  }

  zip_source_t* source_;
  bool open_ = false;
  bool sized_ = false;
  std::uint64_t size_ = 0;
  std::vector<unsigned char> window_;
  std::uint64_t windowAt_ = 0;
};

// The central directory, as the first end record in the archive's last
// 64 KiB whose comment fits gives it (libzip, too, takes the first that
// reads), through the zip64 end record when a locator stands before it.
std::optional<Directory> findDirectory(ArchiveReader& in) {
  const std::uint64_t tailSize = std::min<std::uint64_t>(in.size(), kLocatorSize + kEndSize + kMaxComment);
  const std::uint64_t tailAt = in.size() - tailSize;
  std::vector<unsigned char> tail(tailSize);
  if (!in.read(tailAt, tail.data(), tail.size())) return std::nullopt;
  for (std::size_t at = 0; at + kEndSize <= tail.size(); ++at) {
    const unsigned char* end = tail.data() + at;
    if (!hasSignature(end, "PK\5\6") || little(end + 20, 2) > tail.size() - at - kEndSize) continue;
    if (at < kLocatorSize || !hasSignature(end - kLocatorSize, "PK\6\7"))
      return before(tailAt + at, {little(end + 16, 4), little(end + 12, 4), little(end + 10, 2)});
    const std::uint64_t end64At = little(end - kLocatorSize + 8, 8);
    const std::uint64_t locatorAt = tailAt + at - kLocatorSize;
    unsigned char end64[kEnd64Size];
    if (end64At > locatorAt || locatorAt - end64At < kEnd64Size || !in.read(end64At, end64, kEnd64Size) ||
        !hasSignature(end64, "PK\6\6"))
      return std::nullopt;
    return before(end64At, {little(end64 + 48, 8), little(end64 + 40, 8), little(end64 + 32, 8)});
  }
  return std::nullopt;
}

// Walks the central directory and lists what to present otherwise.
class MarkWalk {
 public:
  explicit MarkWalk(ArchiveReader& in) : in_(in) {}

  // False when a record does not hold together or too much would change.
  bool walk(const Directory& directory) {
    std::uint64_t at = directory.offset;
    const std::uint64_t end = directory.offset + directory.size;  // inside the archive
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
      unsigned char record[kCentralSize];
      if (end - at < kCentralSize || !in_.read(at, record, kCentralSize) || !hasSignature(record, "PK\1\2"))
        return false;
      const std::uint64_t size =
          kCentralSize + little(record + 28, 2) + little(record + 30, 2) + little(record + 32, 2);
      if (end - at < size) return false;
      if ((record[9] & kUtf8MarkHigh) && !checkMarked(at, record)) return false;
      at += size;
    }
    return unmarkLocalHeaders();
  }

  std::vector<Patch> takePatches() { return std::move(patches_); }

 private:
  // A marked entry whose name does not read as UTF-8 loses its mark; one
  // whose name does but whose comment does not gets a blank comment.
  bool checkMarked(std::uint64_t at, const unsigned char* record) {
    const std::uint64_t nameAt = at + kCentralSize;
    const std::uint64_t extraAt = nameAt + little(record + 28, 2);
    const std::uint64_t commentAt = extraAt + little(record + 30, 2);
    std::string name(extraAt - nameAt, '\0');
    if (!in_.read(nameAt, name.data(), name.size())) return false;
    // libzip makes a name's zero bytes blanks before it looks.
    std::replace(name.begin(), name.end(), '\0', ' ');
    if (!readsAsUtf8(name)) return unmark(at, record, extraAt, commentAt - extraAt);
    std::string comment(little(record + 32, 2), '\0');
    if (!in_.read(commentAt, comment.data(), comment.size())) return false;
    return readsAsUtf8(comment) || add({commentAt, comment.size(), ' '});
  }

  // The mark goes from the central record, and later from the local header.
  bool unmark(std::uint64_t at, const unsigned char* record, std::uint64_t extraAt, std::uint64_t extraSize) {
    std::uint64_t localAt = little(record + 42, 4);
    if (localAt == kEscaped32 && !zip64Offset(record, extraAt, extraSize, localAt)) return false;
    locals_.push_back(localAt);
    return add(unmarkedFlags(at + 8, record + 8));
  }

  // In archive order, so that neighbouring headers are read together.
  bool unmarkLocalHeaders() {
    std::sort(locals_.begin(), locals_.end());
    locals_.erase(std::unique(locals_.begin(), locals_.end()), locals_.end());
    for (const std::uint64_t localAt : locals_) {
      unsigned char local[kLocalSize];
      if (!in_.read(localAt, local, kLocalSize) || !hasSignature(local, "PK\3\4")) return false;
      if ((local[7] & kUtf8MarkHigh) && !add(unmarkedFlags(localAt + 6, local + 6))) return false;
    }
    return true;
  }

  // A zip64 entry's local header offset: in its zip64 extra field, after
  // whichever of its two sizes are escaped as well.
  bool zip64Offset(const unsigned char* record, std::uint64_t extraAt, std::uint64_t extraSize, std::uint64_t& offset) {
    std::vector<unsigned char> extra(extraSize);
    if (!in_.read(extraAt, extra.data(), extra.size())) return false;
    for (std::size_t at = 0; extra.size() - at >= 4;) {
      const std::uint64_t id = little(&extra[at], 2);
      const std::uint64_t size = little(&extra[at + 2], 2);
      at += 4;
      if (size > extra.size() - at) return false;
      if (id == kZip64Field) {
        const std::uint64_t skip =
            8 * ((little(record + 24, 4) == kEscaped32) + (little(record + 20, 4) == kEscaped32));
        if (size < skip + 8) return false;
        offset = little(&extra[at + skip], 8);
        return true;
      }
      at += size;
    }
    return false;
  }

  bool add(const Patch& patch) {
    if (patches_.size() >= kMaxPatches) return false;
    patches_.push_back(patch);
    return true;
  }

  ArchiveReader& in_;
  std::vector<Patch> patches_;
  std::vector<std::uint64_t> locals_;  // local headers to unmark
};

// The source libzip reads: the archive's own, with the patches laid over
// what it reads.
class UnmarkedSource {
 public:
  UnmarkedSource(zip_source_t* archive, std::vector<Patch> patches) : archive_(archive), patches_(std::move(patches)) {
    std::sort(patches_.begin(), patches_.end(), [](const Patch& a, const Patch& b) { return a.offset < b.offset; });
    for (const Patch& patch : patches_) longest_ = std::max(longest_, patch.length);
    zip_error_init(&error_);
  }
  ~UnmarkedSource() { zip_error_fini(&error_); }
  UnmarkedSource(const UnmarkedSource&) = delete;
  UnmarkedSource& operator=(const UnmarkedSource&) = delete;

  // libzip's callback: the source frees itself, and the archive's source
  // with it, on ZIP_SOURCE_FREE.
  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<UnmarkedSource*>(self);
    if (command != ZIP_SOURCE_FREE) return source->run(data, length, command);
    const std::unique_ptr<UnmarkedSource> owned(source);
    zip_source_free(owned->archive_);
    return 0;
  }

 private:
  zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN: return fromArchive(zip_source_open(archive_));
      case ZIP_SOURCE_READ: return read(static_cast<unsigned char*>(data), length);
      case ZIP_SOURCE_CLOSE: return fromArchive(zip_source_close(archive_));
      case ZIP_SOURCE_STAT: {
        auto* info = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (info == nullptr) return -1;
        if (zip_source_stat(archive_, info) < 0) return fromArchive(-1);
        return static_cast<zip_int64_t>(sizeof(zip_stat_t));
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SEEK: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
        if (args == nullptr) return -1;
        return fromArchive(zip_source_seek(archive_, args->offset, args->whence));
      }
      case ZIP_SOURCE_TELL: return fromArchive(zip_source_tell(archive_));
      case ZIP_SOURCE_SUPPORTS: return seekableSourceCommands();
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t read(unsigned char* bytes, zip_uint64_t length) {
    const zip_int64_t at = zip_source_tell(archive_);
    if (at < 0) return fromArchive(at);
    const zip_int64_t count = zip_source_read(archive_, bytes, length);
    if (count < 0) return fromArchive(count);
    present(static_cast<std::uint64_t>(at), bytes, static_cast<std::uint64_t>(count));
    return count;
  }

  // Lays every patch that meets the bytes read from `at` over them.
  void present(std::uint64_t at, unsigned char* bytes, std::uint64_t count) const {
    const std::uint64_t from = at - std::min(at, longest_);
    auto patch = std::lower_bound(patches_.begin(), patches_.end(), from,
                                  [](const Patch& p, std::uint64_t offset) { return p.offset < offset; });
    for (; patch != patches_.end() && patch->offset < at + count; ++patch) {
      const std::uint64_t begin = std::max(patch->offset, at);
      const std::uint64_t end = std::min(patch->offset + patch->length, at + count);
      if (begin < end) std::memset(bytes + (begin - at), patch->byte, end - begin);
    }
  }

  // A failure of the archive's source becomes this source's own.
  zip_int64_t fromArchive(zip_int64_t result) {
    if (result >= 0) return result;
    const zip_error_t* error = zip_source_error(archive_);
    zip_error_set(&error_, zip_error_code_zip(error), zip_error_code_system(error));
    return -1;
  }

  zip_source_t* archive_;
  std::vector<Patch> patches_;  // by offset
  std::uint64_t longest_ = 0;   // how far back a patch can start and still meet a read
  zip_error_t error_;
};

}  // namespace

zip_source_t* withoutFalseUtf8Marks(zip_source_t* archive) {
  std::vector<Patch> patches;
  {
    ArchiveReader in(archive);
    if (!in.ok()) return nullptr;
    const std::optional<Directory> directory = findDirectory(in);
    MarkWalk walk(in);
    if (!directory || !walk.walk(*directory)) return nullptr;
    patches = walk.takePatches();
  }
  if (patches.empty()) return nullptr;
  auto layer = std::make_unique<UnmarkedSource>(archive, std::move(patches));
  zip_source_t* source = zip_source_function_create(&UnmarkedSource::call, layer.get(), nullptr);
  if (source == nullptr) return nullptr;
  layer.release();  // freed through its source
  return source;
}
