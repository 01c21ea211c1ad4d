#pragma once
// An open regular file: one descriptor, owned, closed on destruction.  Sizes
// and offsets are 64-bit; reads and writes loop until the whole count has
// moved, the file ends or the system fails.  Failures leave the reason in
// win::lastError().

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace win {

class Directory;

class File {
 public:
  enum class Access {
    Read,            // existing file, read only, sequential access hinted
    CreateTruncate,  // write only; made (mode 0666 less umask) or emptied
    CreateTruncatePrivate,  // as CreateTruncate, made private (0600) when
                            // missing: for pictures that may show the
                            // user's screen
    OpenOrCreate,    // write only; made (0666 less umask) when missing,
                     // kept otherwise
    CreateNew,       // write only; a new private file (0600), never an
                     // existing name
    CreateNewOrdinary,  // as CreateNew, with the mode an ordinary creation
                        // gives (0666 less umask): for files the user keeps
    Update,          // read and write; made private (0600) when missing,
                     // kept otherwise
    UpdateNew,       // read and write; a new private file (0600), never an
                     // existing name: for a file written out of order and
                     // read back while it grows (a media file whose header
                     // goes in last)
  };

  // Opens the path; the result is closed (isOpen() false) on failure.  Only
  // regular files are opened: a folder (EISDIR), a pipe or a device
  // (EINVAL) is refused, as a waiting pipe would hang the caller.
  //
  // Every mode that writes works on the name itself, never through a
  // symbolic link in its last component (ELOOP), and accepts an existing
  // file only when it belongs to the calling user and has no other name
  // (EPERM): files are written into folders that a user or a page chose,
  // where anyone able to plant a link, or a file of their own, could
  // otherwise have the data land elsewhere or read it.  An existing file is
  // emptied (CreateTruncate) only once it passed those checks.
  static File open(std::u16string_view path, Access access);

  // As open, on a path already in the system's narrow form: for the
  // narrow-path calls of this layer (FilesA.h), whose names need not be
  // UTF-8.
  static File openNative(const std::string& native, Access access);

  // As open, for the file `name` directly inside an open folder: one level,
  // never a path (EINVAL), so the file lands in that folder whatever is
  // renamed around it.
  static File openIn(const Directory& folder, std::u16string_view name, Access access);

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const noexcept { return fd_ >= 0; }

  // Closes the descriptor (nothing when closed).  False, with the last
  // error set, when the system reports there a write that failed late (FUSE
  // and network file systems do): whoever wrote must then take the data
  // for lost.  The descriptor is gone either way, so callers that only read
  // may ignore the result.
  bool close() noexcept;

  std::optional<std::uint64_t> size() const;

  // Sets the size: cut, or grown with a hole that reads as zeros.
  bool resize(std::uint64_t size);

  // Takes the exclusive advisory lock of the file without waiting; false
  // (EBUSY) when another open of the file, in this process or another,
  // holds it.  The lock ends with this descriptor.
  bool tryLockExclusive();

  // True when the name still leads to this open file (not replaced or
  // removed meanwhile); never follows a final link.
  bool isAt(std::u16string_view path) const;

  // Moves the position to an offset from the start, or to the end; the
  // result is the new position.
  std::optional<std::uint64_t> seek(std::uint64_t offset);
  std::optional<std::uint64_t> seekToEnd();

  // Reads at the position up to count bytes; fewer only at the end of the
  // file or when the system fails after some bytes came (the failure then
  // shows at the next call).  nullopt when nothing could be read.
  std::optional<std::size_t> read(void* buffer, std::size_t count);

  // As read, at an offset and without moving the position, so that callers
  // sharing the file keep their place.
  std::optional<std::size_t> readAt(std::uint64_t offset, void* buffer, std::size_t count) const;

  // Writes the whole count at the position; the bytes written, fewer only
  // when the system fails (disk full).  nullopt when nothing was written.
  std::optional<std::size_t> write(const void* bytes, std::size_t count);

  // As write, at an offset and without moving the position: for files
  // written out of order (a header filled in after the data).  Writing past
  // the end leaves a hole that reads as zeros.
  std::optional<std::size_t> writeAt(std::uint64_t offset, const void* bytes, std::size_t count);

  // Cuts the file (or lengthens it with zeros) to `size` bytes and moves
  // the position there, so that a write cut short can be taken back.
  bool truncate(std::uint64_t size);

  // Waits until what was written is on the disk, so that it outlives a
  // crash of the system; a write the disk refused late fails here.
  bool sync();

  // Hands the descriptor over to a C stream opened with `mode` ("rb"), for
  // a library that reads through one (the zip reader); the stream then owns
  // it and this object is closed, on failure too.  Null on failure.
  std::FILE* releaseToStream(const char* mode) &&;

 private:
  explicit File(int fd) noexcept : fd_(fd) {}
  static File openAt(int folder, const char* native, Access access);

  int fd_ = -1;
};

}  // namespace win
