#pragma once
// Extraction of a downloaded zip archive into a folder, on the download
// item's worker thread.  libzip reads the format (zip64 included: entries
// and archives over 4 GiB); this walk decides where every entry goes:
// - directories inside the archive are flattened: all of an entry's folders
//   become one folder level ("a/b/c.txt" lands in "a_b"), named afresh
//   (".1", ".2" ...) when a folder of that name already exists, and shared by
//   every entry of the same directory in this archive;
// - names are sanitised as ZipEntryNames.h says, so nothing lands outside the
//   extraction folder; an entry with an empty name, or whose output would be
//   the archive itself, is skipped;
// - a name the archive marks as UTF-8 (its UTF-8 flag, or a Unicode path
//   field that matches the name) is read as UTF-8 when it is valid UTF-8,
//   every other name by the item's charset;
// - each file is written to a fresh name beside its target and moved
//   over the target only once its data checked out (CRC included), so a bad
//   entry leaves no partial file and never destroys an older file of that
//   name; no symbolic link is followed and no mode from the archive is used:
//   files get what an ordinary creation gives under the user's umask, as
//   downloads do; a read block of nothing but zero bytes is left as a hole,
//   so a large file of zeros costs no disk.
// A read error inside an entry (bad data, truncation, encryption, CRC
// mismatch) fails the extraction; entries extracted before it stay.  An
// archive whose directory libzip refuses fails before any entry; a name
// marked as UTF-8 that is not is no reason (ZipUtf8Marks.h): it goes by the
// charset.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/File.h"
#include "helpers/LocalNames.h"

// What the extraction reports to, and asks of, the item it runs for.
class TUnzipObserver {
 public:
  virtual ~TUnzipObserver() = default;
  // Called before each entry (index from 0).  May throw to end the walk; the
  // archive is closed and the exception goes on to the caller.
  virtual void onUnzipProgress(std::uint64_t index, std::uint64_t count) = 0;
  // Asked between the blocks of an entry: true cuts the entry short and
  // fails the extraction.
  virtual bool unzipStopRequested() const = 0;
};

// True when every entry was extracted (an archive without entries
// included).  On false the calling thread's last error tells why (EIO for
// data that does not inflate or check out).
bool unzipArchiveToFolder(const std::u16string& archivePath, const std::u16string& folder,
                          std::uint64_t blockSize, TUnzipObserver& observer, const std::string& charset);

// The read buffer of one entry: 8 KiB below that, else the block size up to
// 10 MiB.
std::size_t unzipBufferSize(std::uint64_t blockSize);

// Opens the archive for reading: only a regular file, and without waiting
// on a pipe put in its place.  Closed on failure, with the reason in
// win::lastError().
win::File openFileWideLongPath(std::u16string_view path);
