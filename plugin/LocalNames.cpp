/*
 * Makes local file names. It creates temporary entries exclusively and makes names unique against
 * both the disk and the names already handed out. It also ensures folders exist and prefixes long
 * paths before they reach the file system. Temporary names draw from 0x10000 four-digit numbers,
 * starting at a random one. Unique names are remembered per requested name in the caller's map, so
 * asking twice gives the same answer.
 */
#include "plugin/LocalNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "plugin/DecimalText.h"

namespace {

constexpr std::size_t kLongPathLimit = 260;
// Four hexadecimal digits give exactly this many numbers.
constexpr std::uint32_t kTempNumbers = 0x10000;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Up to three units of the prefix, without splitting a surrogate pair.
std::u16string_view tempStem(std::u16string_view prefix) {
  std::size_t length = std::min<std::size_t>(prefix.size(), 3);
  // A high surrogate in the last place would lose its partner, so a prefix of "ab" followed by a
  // surrogate pair keeps only "ab".
  if (length > 0 && isHighSurrogate(prefix[length - 1])) --length;
  return prefix.substr(0, length);
}

std::u16string tempCandidate(std::u16string_view folder, std::u16string_view stem,
                             std::uint32_t number) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string name(folder);
  name += stem;
  // The low 16 bits become four digits, most significant first: 0x2A7 gives "02A7".
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(number >> shift) & 0xF]);
  name += u".tmp";
  return name;
}

// Creates the candidate exclusively; EEXIST means "try the next number".
bool createTempEntry(const std::u16string& candidate, bool folder) {
  if (folder) return win::makeDirectory(candidate, 0700);
  return win::File::open(candidate, win::File::Access::CreateNew).isOpen();
}

bool isTaken(const TUniqueNameMap& names, const std::u16string& candidate) {
  return fileExists(candidate) ||
         std::any_of(names.begin(), names.end(),
                     [&](const auto& entry) { return entry.second == candidate; });
}

std::u16string numberedName(const std::u16string& requested, std::uint64_t number) {
  std::string digits;
  appendDecimal(digits, number);
  std::u16string name = requested;
  name.push_back(u'.');
  name.append(digits.begin(), digits.end());
  return name;
}

}  // namespace

std::u16string toLongPath(std::u16string_view path) {
  // A 259-unit path stays as it is; paths of 260 units or more get the prefix.
  if (path.size() < kLongPathLimit) return std::u16string(path);
  std::u16string longPath(win::kLongPathPrefix);
  longPath += path;
  return longPath;
}

std::u16string makeTempPath(std::u16string_view prefix, bool folder) {
  const std::u16string directory = win::tempFolder();
  const std::u16string_view stem = tempStem(prefix);
  // A random start keeps concurrent callers from racing through the same
  // numbers; exclusive creation settles any collision that remains.
  const std::uint32_t start = std::random_device{}() % kTempNumbers;
  // The numbers wrap around, so each one is tried once. Any error but EEXIST ends the search and
  // stays as the last error. Running out of numbers also gives "".
  for (std::uint32_t step = 0; step < kTempNumbers; ++step) {
    const std::u16string candidate = tempCandidate(directory, stem, (start + step) % kTempNumbers);
    if (createTempEntry(candidate, folder)) {
      return folder ? candidate + win::kPathSeparator : candidate;
    }
    if (win::lastError() != EEXIST) return u"";
  }
  return u"";
}

std::u16string uniqueLocalName(TUniqueNameMap& names, const std::u16string& requested) {
  if (const auto known = names.find(requested); known != names.end()) return known->second;
  std::u16string candidate = requested;
  // Suffixes count up from 1: with "a.txt" and "a.txt.1" taken, the result is "a.txt.2". Names
  // already handed out count as taken even when no file exists for them yet.
  for (std::uint64_t suffix = 1; isTaken(names, candidate); ++suffix) {
    candidate = numberedName(requested, suffix);
  }
  names.emplace(requested, candidate);
  return candidate;
}

bool ensureDirectory(std::u16string& path) {
  if (path.empty()) {
    win::setLastError(EINVAL);
    return false;
  }
  const std::u16string longPath = toLongPath(path);
  // Only a successful make or an existing folder reaches the separator step, so the caller's path
  // changes only on success.
  if (!win::makeDirectory(longPath)) {
    // An existing name counts only when it is a folder (or a link to one).
    if (win::lastError() != EEXIST || !win::isDirectory(longPath)) return false;
  }
  if (path.back() != win::kPathSeparator) path.push_back(win::kPathSeparator);
  return true;
}

bool moveFileReplacing(std::u16string_view source, std::u16string_view target) {
  return win::renameReplacing(toLongPath(source), toLongPath(target));
}

bool fileExists(std::u16string_view path) { return win::entryExists(toLongPath(path)); }

std::u16string tempDownloadName(std::u16string_view path) {
  std::u16string name(path);
  name += u".qvtmp";
  return name;
}
