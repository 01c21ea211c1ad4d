/*
 * Implements TLocalFile over one win::File handle, with every path passed through toLongPath.
 * Read-side calls open only when the file is closed, so a file already created or opened for
 * appending is read through that same handle, at its current position.
 */
#include "helpers/TLocalFile.h"

#include <array>
#include <cerrno>
#include <span>

#include "platform/base/utf.h"
#include "platform/win/LastError.h"
#include "helpers/ContentSniffer.h"
#include "helpers/ContentType.h"
#include "helpers/LocalNames.h"

void TLocalFile::setPath(std::u16string path) {
  // Closing first keeps the handle from outliving the path it was opened from.
  close();
  path_ = std::move(path);
}

bool TLocalFile::openForRead() {
  if (isOpen()) return true;
  file_ = win::File::open(toLongPath(path_), win::File::Access::Read);
  return isOpen();
}

bool TLocalFile::create() {
  close();
  file_ = win::File::open(toLongPath(path_), win::File::Access::CreateTruncate);
  return isOpen();
}

bool TLocalFile::openForAppend(std::uint64_t& size) {
  close();
  file_ = win::File::open(toLongPath(path_), win::File::Access::OpenOrCreate);
  if (!isOpen()) return false;
  // Seeking to the end both places writes there and yields the size; on failure the file is
  // closed, so no handle with an unknown position is left.
  const auto end = file_.seekToEnd();
  if (!end) {
    close();
    return false;
  }
  size = *end;
  return true;
}

bool TLocalFile::seek(std::uint64_t offset) {
  if (!openForRead()) return false;
  return file_.seek(offset).has_value();
}

std::size_t TLocalFile::read(void* buffer, std::size_t count) {
  if (!openForRead()) return 0;
  return file_.read(buffer, count).value_or(0);
}

std::size_t TLocalFile::write(const void* bytes, std::size_t count) {
  // A closed file is created, which empties an existing one; appending needs openForAppend first.
  if (!isOpen() && !create()) return 0;
  return file_.write(bytes, count).value_or(0);
}

bool TLocalFile::truncate(std::uint64_t size) {
  if (!isOpen()) {
    // Set by hand so win::lastError() still explains the failure.
    win::setLastError(EBADF);
    return false;
  }
  return file_.truncate(size);
}

bool TLocalFile::isAtPath() const {
  if (!isOpen()) {
    win::setLastError(EBADF);
    return false;
  }
  return file_.isAt(toLongPath(path_));
}

std::size_t TLocalFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (!isOpen()) return 0;
  return file_.readAt(offset, buffer, count).value_or(0);
}

std::string TLocalFile::contentType() {
  const bool wasOpen = isOpen();
  std::u16string type;
  if (openForRead()) {
    // Read at offset 0, so the file's position stays where it was.
    std::array<unsigned char, kSniffLength> head{};
    // For a file shorter than kSniffLength, or a failed read, got is smaller, and only those bytes
    // are sniffed.
    const std::size_t got = readAt(0, head.data(), head.size());
    type = contentTypeOfData(fileExtension(path()), std::span(head).first(got));
    // Only a file this call opened is closed again.
    if (!wasOpen) close();
  }
  if (type.empty()) type = kDefaultContentType;
  // Every stage gives well-formed text, so this cannot throw.
  return base::wideToUtf8(type);
}

bool contentTypeOfFile(std::u16string_view path, std::string& type) {
  TLocalFile file{std::u16string(path)};
  type = file.contentType();
  return !type.empty();
}
