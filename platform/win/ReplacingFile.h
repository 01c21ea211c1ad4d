#pragma once
// A file written beside its target and moved over it in one rename once it
// is complete.  Whoever reads the target sees the old file or the new one,
// never half of one, and a write that fails (a full disk, data the caller
// finds bad) leaves the old file as it was.
//
// The part file beside the target is made exclusively, never through a
// link and never under a name that exists, so nobody can plant one to
// catch or redirect the data; it is removed again unless committed.
// Failures leave the reason in win::lastError().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/Directory.h"
#include "platform/win/File.h"

namespace win {

class ReplacingFile {
 public:
  enum class Mode {
    Private,   // 0600: the user's own data (settings)
    Ordinary,  // what an ordinary creation gives under the umask: files the
               // user keeps, as downloads
  };

  enum class Durability {
    Cached,  // the rename may reach the disk before the data: the target
             // can read empty after a crash of the system
    Synced,  // the data is on the disk before the rename, for a file that
             // must outlive a crash whole
  };

  // Names the part file tries: `partName`, then `partName` + ".1", ".2" and
  // so on, each taken one only when no entry of that name exists.
  static constexpr int kPartAttempts = 1000;

  // Makes the part file for `target`; `partName` is a path in the same
  // folder (EINVAL otherwise).  Closed (isOpen() false) when no name could be
  // had, with the last error of the last attempt (EEXIST when all were
  // taken).  The folder is opened once, here: the part file and the rename
  // stay in it whatever is renamed around it meanwhile.
  static ReplacingFile create(std::u16string_view target, std::u16string_view partName, Mode mode);

  // As create, for `target` directly inside an open folder; `partName` is a
  // name in that folder too.
  static ReplacingFile createIn(const Directory& folder, std::u16string target, std::u16string_view partName,
                                Mode mode);

  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool isOpen() const noexcept { return file_.isOpen(); }

  // Appends the bytes.  A block of nothing but zero bytes is not written
  // but left as a hole that reads as zeros, so that long runs of zeros cost
  // no disk.
  bool write(const void* bytes, std::size_t count);

  // Gives the part file its whole size, closes it and renames it over the
  // target.  A close that fails (a write the file system refused late) is a
  // failed write: nothing is renamed.  On false the target is as it was and
  // the part file is removed when this object goes.
  bool commit(Durability durability);

 private:
  void discard() noexcept;

  Directory folder_;             // where both names lie
  std::u16string target_;
  std::u16string part_;          // empty once committed or never made
  File file_;
  std::uint64_t size_ = 0;       // what has been appended so far
  std::uint64_t position_ = 0;   // where the last write ended
};

}  // namespace win
