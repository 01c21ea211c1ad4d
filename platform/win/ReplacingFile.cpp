/*
 * Builds a replacement file under a free part name in the target's folder and renames it over the
 * target on commit. create splits both paths at the last separator and opens that folder once;
 * createIn then tries part names and keeps the folder handle for the later rename. write appends,
 * and commit sets the final length, closes and renames; until a commit clears part_, the
 * destructor and move assignment remove the part file.
 */
#include "platform/win/ReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"

namespace win {
namespace {

bool isZeros(const unsigned char* bytes, std::size_t count) {
  // Comparing the block with itself shifted by one byte checks that each byte equals the next, so
  // a zero first byte makes all of them zero; one byte needs only the first test, and an empty
  // block counts as not zeros.
  return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

std::u16string attemptName(std::u16string_view partName, int attempt) {
  std::u16string name(partName);
  // Attempt 0 is the bare name; attempt 12 gives the name plus ".12", its ASCII digits widened one
  // by one.
  if (attempt == 0) return name;
  name += u'.';
  for (const char digit : std::to_string(attempt)) name += static_cast<char16_t>(digit);
  return name;
}

}  // namespace

ReplacingFile ReplacingFile::create(std::u16string_view target, std::u16string_view partName, Mode mode) {
  // Only one of the two may be long enough to carry the long-path prefix.
  target = withoutLongPathPrefix(target);
  partName = withoutLongPathPrefix(partName);
  const std::size_t cut = target.find_last_of(kPathSeparator) + 1;  // npos + 1 is 0
  // The part name must share the target's prefix up to and including its last separator: for
  // target "d\a.txt" the cut is 2, so the part name must also begin with "d\".
  if (partName.substr(0, cut) != target.substr(0, cut)) {
    setLastError(EINVAL);
    return ReplacingFile();
  }
  const Directory folder = Directory::open(cut == 0 ? std::u16string_view(u".") : target.substr(0, cut));
  if (!folder.isOpen()) return ReplacingFile();
  return createIn(folder, std::u16string(target.substr(cut)), partName.substr(cut), mode);
}

ReplacingFile ReplacingFile::createIn(const Directory& folder, std::u16string target, std::u16string_view partName,
                                      Mode mode) {
  const File::Access access = mode == Mode::Private ? File::Access::CreateNew : File::Access::CreateNewOrdinary;
  ReplacingFile replacing;
  replacing.folder_ = folder.duplicate();
  if (!replacing.folder_.isOpen()) return replacing;
  for (int attempt = 0; attempt < kPartAttempts; ++attempt) {
    std::u16string candidate = attemptName(partName, attempt);
    replacing.file_ = File::openIn(replacing.folder_, candidate, access);
    if (replacing.file_.isOpen()) {
      replacing.target_ = std::move(target);
      replacing.part_ = std::move(candidate);
      return replacing;
    }
    // Only a taken name moves on to the next suffix; any other failure stops, leaving the object
    // closed with part_ empty, so discard removes nothing.
    if (lastError() != EEXIST) break;
  }
  return replacing;
}

ReplacingFile::~ReplacingFile() { discard(); }

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      target_(std::move(other.target_)),
      part_(std::exchange(other.part_, {})),
      file_(std::move(other.file_)),
      size_(other.size_),
      position_(other.position_) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    target_ = std::move(other.target_);
    part_ = std::exchange(other.part_, {});
    file_ = std::move(other.file_);
    size_ = other.size_;
    position_ = other.position_;
  }
  return *this;
}

void ReplacingFile::discard() noexcept {
  if (part_.empty()) return;
  file_.close();
  // The caller reports the failure that led here, not this clean-up.
  const std::uint32_t kept = lastError();
  folder_.removeFile(part_);
  setLastError(kept);
  part_.clear();
}

bool ReplacingFile::write(const void* bytes, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  if (isZeros(in, count)) {
    size_ += count;
    return true;
  }
  // Skipped zero blocks leave the file position short of size_, so the file is first moved to the
  // logical end, leaving the skipped range unwritten.
  if (position_ != size_ && !file_.seek(size_)) return false;
  if (file_.write(in, count).value_or(0) != count) return false;
  size_ += count;
  position_ = size_;
  return true;
}

bool ReplacingFile::commit(Durability durability) {
  if (!isOpen()) {
    setLastError(EBADF);
    return false;
  }
  // A skipped zero block at the end leaves the file shorter than size_, so it is resized to its
  // full length.
  if (position_ != size_ && !file_.resize(size_)) return false;
  if (durability == Durability::Synced && !file_.sync()) return false;
  if (!file_.close()) return false;
  if (!folder_.rename(part_, target_)) return false;
  part_.clear();
  return true;
}

}  // namespace win
