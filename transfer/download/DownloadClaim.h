#pragma once
// A live download's hold on its temporary file, so that two downloads of one
// target never write one file: whoever claims the name first keeps it until
// the claim ends (the file moved onto the target, the archive extracted, the
// download failed, stopped or reset), and every other claim of it fails at
// once with EBUSY.  The hold is the file's exclusive advisory lock, so it
// holds between downloads of this process and of any other.
//
// Claiming makes the file (empty) when it is missing; it never empties or
// changes an existing one.  The name must pass win::File's checks for
// writing (no link, a regular file of the user's alone), so a planted name
// is refused here as it would be at the first write.

#include <string_view>
#include <utility>

#include "platform/win/File.h"

class DownloadClaim {
 public:
  DownloadClaim() = default;

  // The claim of the temporary file at path; an empty claim on failure, with
  // the reason in win::lastError() (EBUSY: another download holds it).
  static DownloadClaim take(std::u16string_view path);

  bool held() const noexcept { return lock_.isOpen(); }
  void release() noexcept { lock_.close(); }

 private:
  explicit DownloadClaim(win::File lock) : lock_(std::move(lock)) {}

  win::File lock_;
};
