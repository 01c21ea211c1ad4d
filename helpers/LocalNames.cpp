#include "helpers/LocalNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "helpers/DecimalText.h"

namespace {

constexpr std::size_t kLongPathLimit = 260;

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
  if (path.size() < kLongPathLimit) return std::u16string(path);
  std::u16string longPath(win::kLongPathPrefix);
  longPath += path;
  return longPath;
}

std::u16string uniqueLocalName(TUniqueNameMap& names, const std::u16string& requested) {
  if (const auto known = names.find(requested); known != names.end()) return known->second;
  std::u16string candidate = requested;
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
