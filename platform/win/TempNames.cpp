#include "platform/win/TempNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"

namespace win {
namespace {

constexpr std::uint32_t kTempNumbers = 0x10000;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Up to three units of the prefix, without splitting a surrogate pair.
std::u16string_view tempStem(std::u16string_view prefix) {
  std::size_t length = std::min<std::size_t>(prefix.size(), 3);
  if (length > 0 && isHighSurrogate(prefix[length - 1])) --length;
  return prefix.substr(0, length);
}

// Every number is drawn afresh from the system's random source: a name
// that follows from the last one could be planted ahead of its caller.
std::u16string tempCandidate(std::u16string_view folder, std::u16string_view stem, std::u16string_view suffix) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const std::uint32_t number = std::random_device{}() % kTempNumbers;
  std::u16string name(folder);
  name += stem;
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(number >> shift) & 0xF]);
  name += suffix;
  return name;
}

// Creates the candidate exclusively; EEXIST means "try the next number".
bool createTempEntry(const std::u16string& candidate, bool folder) {
  if (folder) return makeDirectory(candidate, 0700);
  return File::open(candidate, File::Access::CreateNew).isOpen();
}

}  // namespace

std::u16string makeTempPath(std::u16string_view prefix, bool folder) {
  const std::u16string directory = tempFolder();
  if (directory.empty()) return u"";
  const std::u16string_view stem = tempStem(prefix);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const std::u16string candidate = tempCandidate(directory, stem, u".tmp");
    if (createTempEntry(candidate, folder)) {
      return folder ? candidate + kPathSeparator : candidate;
    }
    if (lastError() != EEXIST) return u"";
  }
  return u"";
}

std::u16string randomTempName(std::u16string_view prefix, std::u16string_view suffix) {
  const std::u16string directory = tempFolder();
  if (directory.empty()) return u"";
  return tempCandidate(directory, tempStem(prefix), suffix);
}

}  // namespace win
