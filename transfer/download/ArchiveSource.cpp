/*
 * Wraps an open win::File as a libzip function source. archiveSource reads the file's size,
 * heap-allocates an ArchiveSource and registers it with libzip, which then drives it through call;
 * call deletes it on ZIP_SOURCE_FREE and hands every other command to run. Reads are served from a
 * lazily allocated read-ahead buffer that records the archive offset it holds, so small reads
 * after seeks become copies. Failures are recorded in the object's own zip_error_t, which libzip
 * fetches with ZIP_SOURCE_ERROR.
 */
#include "transfer/download/ArchiveSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "platform/win/LastError.h"

namespace {

class ArchiveSource {
 public:
  // error_ is set up here and released in the destructor, so it is valid for the object's whole
  // life.
  ArchiveSource(win::File file, std::uint64_t size) : file_(std::move(file)), size_(size) { zip_error_init(&error_); }
  ~ArchiveSource() { zip_error_fini(&error_); }
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  // libzip's callback: the source frees itself on ZIP_SOURCE_FREE.
  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<ArchiveSource*>(self);
    if (command == ZIP_SOURCE_FREE) {
      // Nothing may touch the object after this delete, so call returns at once.
      delete source;
      return 0;
    }
    return source->run(data, length, command);
  }

 private:
  zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      // The buffer survives a reopen: its contents are keyed by archive offset, not by position.
      case ZIP_SOURCE_OPEN: position_ = 0; return 0;
      case ZIP_SOURCE_READ: return read(static_cast<unsigned char*>(data), length);
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* info = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (info == nullptr) return -1;
        zip_stat_init(info);
        info->size = size_;
        info->valid |= ZIP_STAT_SIZE;
        return static_cast<zip_int64_t>(sizeof(zip_stat_t));
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SEEK: {
        // A negative result means the seek arguments were malformed or the target lies outside 0
        // to size_, and error_ is already set.
        const zip_int64_t to = zip_source_seek_compute_offset(position_, size_, data, length, &error_);
        if (to < 0) return -1;
        position_ = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(position_);
      case ZIP_SOURCE_SUPPORTS: return seekableSourceCommands();
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Up to `length` bytes from the position, the end of the archive ending
  // them early.  What the buffer holds is copied; a request the buffer
  // cannot hold goes straight into the caller's memory.
  zip_int64_t read(unsigned char* out, zip_uint64_t length) {
    // Taking min(position_, size_) first keeps the subtraction from wrapping when a seek left the
    // position past the end: size 100, position 90, length 50 gives 10.
    length = std::min<zip_uint64_t>(length, size_ - std::min(position_, size_));
    // The count is returned as a signed 64-bit value, so it must fit.
    length = std::min<zip_uint64_t>(length, INT64_MAX);
    std::uint64_t done = 0;
    while (done < length) {
      const std::uint64_t at = position_ + done;
      if (at < bufferAt_ || at >= bufferAt_ + filled_) {
        // A request of at least kArchiveReadAhead bytes skips the buffer and takes a single file
        // read; a short answer from that read ends the call with what it gave.
        if (length - done >= kArchiveReadAhead) {
          const std::optional<std::size_t> n = readFile(at, out + done, length - done);
          if (!n) return -1;
          done += *n;
          break;
        }
        if (!refill(at)) return -1;
        // An empty refill means the end of the file, so the read ends short.
        if (filled_ == 0) break;
      }
      const std::uint64_t n = std::min<std::uint64_t>(length - done, bufferAt_ + filled_ - at);
      std::memcpy(out + done, buffer_.get() + (at - bufferAt_), n);
      done += n;
    }
    position_ += done;
    return static_cast<zip_int64_t>(done);
  }

  bool refill(std::uint64_t at) {
    if (!buffer_) {
      // A small archive needs no more than its own size.
      capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kArchiveReadAhead, size_));
      try {
        buffer_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
      } catch (const std::bad_alloc&) {
        zip_error_set(&error_, ZIP_ER_MEMORY, 0);
        return false;
      }
    }
    // Clearing filled_ first means a failed read leaves no stale range that could count as a hit.
    filled_ = 0;
    const std::optional<std::size_t> n = readFile(at, buffer_.get(), capacity_);
    if (!n) return false;
    bufferAt_ = at;
    filled_ = *n;
    return true;
  }

  std::optional<std::size_t> readFile(std::uint64_t at, unsigned char* out, std::uint64_t count) {
    const std::optional<std::size_t> n = file_.readAt(at, out, static_cast<std::size_t>(count));
    if (!n) zip_error_set(&error_, ZIP_ER_READ, static_cast<int>(win::lastError()));
    return n;
  }

  win::File file_;
  const std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;  // made at the first read
  std::size_t capacity_ = 0;
  std::uint64_t bufferAt_ = 0;  // the archive offset of buffer_[0]
  std::size_t filled_ = 0;      // bytes of buffer_ that hold the archive
  zip_error_t error_;
};

}  // namespace

zip_source_t* archiveSource(win::File archive, zip_error_t* error) {
  const std::optional<std::uint64_t> size = archive.size();
  if (!size) {
    zip_error_set(error, ZIP_ER_READ, static_cast<int>(win::lastError()));
    return nullptr;
  }
  std::unique_ptr<ArchiveSource> layer;
  try {
    layer = std::make_unique<ArchiveSource>(std::move(archive), *size);
  } catch (const std::bad_alloc&) {
    zip_error_set(error, ZIP_ER_MEMORY, 0);
    return nullptr;
  }
  zip_source_t* source = zip_source_function_create(&ArchiveSource::call, layer.get(), error);
  // On success libzip owns the object and frees it through ZIP_SOURCE_FREE; on failure the
  // unique_ptr deletes it and closes the file.
  if (source != nullptr) layer.release();  // freed through its source
  return source;
}

zip_int64_t seekableSourceCommands() {
  // The -1 ends the list of commands.
  return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                        ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                        ZIP_SOURCE_SUPPORTS, -1);
}
