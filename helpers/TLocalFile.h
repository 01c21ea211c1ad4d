#pragma once
// A local file as a wide path and one open handle.  The file is open in at
// most one way at a time: for sequential reading (opened lazily by the first
// read-side call), for writing from the start (create) or for appending.
// Failures are reported by result only (false or 0); the reason is in
// win::lastError().  One thread at a time may use an object; its owner sees
// to that.
//
// Writing never goes through a symbolic link at the path, and an existing
// file is written only when it is a regular file of the user's own with no
// other name (win::File's write modes): a download's temporary file sits in
// a folder the page chose, where a planted link or file must not redirect
// or capture the data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/File.h"

class TLocalFile {
 public:
  TLocalFile() = default;
  explicit TLocalFile(std::u16string path) : path_(std::move(path)) {}
  TLocalFile(const TLocalFile&) = delete;
  TLocalFile& operator=(const TLocalFile&) = delete;

  // Closes the file if open, then takes the new path.
  void setPath(std::u16string path);
  const std::u16string& path() const noexcept { return path_; }
  bool isOpen() const noexcept { return file_.isOpen(); }

  // True at once when already open, in whatever way.
  bool openForRead();

  // Makes the file, or empties an existing one, for writing from the start;
  // an open file is closed first.
  bool create();

  // Opens for writing at the end, making the file when missing; size receives
  // the file's size.  On failure the file is closed and size is untouched.
  bool openForAppend(std::uint64_t& size);

  // Moves to an offset from the start, opening for reading when closed.
  bool seek(std::uint64_t offset);

  // Reads count bytes, opening for reading when closed; fewer only at the
  // end of the file or on failure, 0 both at the end and on a failure
  // before any byte: callers compare with the size they expect.  Any count
  // is taken whole, so callers need no loop of their own.
  std::size_t read(void* buffer, std::size_t count);

  // As read, at an offset and without moving the position, so that users
  // sharing the file keep their place.  Does not open the file.
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const;

  // Writes count bytes, creating the file when closed; fewer only on failure.
  std::size_t write(const void* bytes, std::size_t count);

  // Cuts an open file to size and moves the position to its new end.
  bool truncate(std::uint64_t size);

  // Closes the file if open.  False when the system reports there a write
  // that failed late (FUSE and network file systems do): a writer must then
  // take what it wrote for lost.  Readers may ignore the result.
  bool close() noexcept { return file_.close(); }

  // True when the open file is still the one its path leads to: not
  // replaced or removed meanwhile.
  bool isAtPath() const;

  // The file's media type as UTF-8, never empty: "application/octet-stream"
  // when nothing better is known or the file cannot be opened.  A file that
  // was closed is closed again afterwards; the position is unchanged.
  std::string contentType();

 private:
  std::u16string path_;
  win::File file_;
};

// The content type of the file at `path`, as TLocalFile::contentType gives
// it.  Always true with a non-empty type (the last stage cannot fail); the
// result is kept for callers written against the boolean form.
bool contentTypeOfFile(std::u16string_view path, std::string& type);
