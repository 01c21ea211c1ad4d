/*
 * Names local files, makes folders, moves files and builds temporary-download names; every disk
 * call passes its path through toLongPath. uniqueLocalName answers repeat requests from the
 * caller's map. Otherwise it tries numbered candidates against both the disk and the names already
 * handed out. suffixedLocalName counts the last level in UTF-8 bytes, and when a suffix would
 * overflow it, it shortens the level with headWithin and tags it with hashTag.
 */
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

constexpr std::u16string_view kTempSuffix = u".qvtmp";

// The disk test runs first. The handed-out names are then scanned one by one, because the map is
// keyed by request, not by answer.
bool isTaken(const TUniqueNameMap& names, const std::u16string& candidate, const TNameExists& exists) {
  return exists(candidate) ||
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

// Bytes of one UTF-16 unit in UTF-8; a surrogate counts half of its pair's 4.
std::size_t utf8Bytes(char16_t unit) {
  if (unit < 0x80) return 1;
  if (unit < 0x800) return 2;
  if (unit >= 0xD800 && unit <= 0xDFFF) return 2;
  return 3;
}

std::size_t utf8Length(std::u16string_view text) {
  std::size_t bytes = 0;
  for (const char16_t unit : text) bytes += utf8Bytes(unit);
  return bytes;
}

// The longest head of text that takes at most budget bytes, never ending
// inside a surrogate pair.
std::u16string_view headWithin(std::u16string_view text, std::size_t budget) {
  std::size_t units = 0, bytes = 0;
  while (units < text.size()) {
    // A high surrogate with any unit after it moves as one 4-byte step, so the cut never splits a
    // pair. A high surrogate at the very end counts 2.
    const bool pair = text[units] >= 0xD800 && text[units] <= 0xDBFF && units + 1 < text.size();
    const std::size_t step = pair ? 4 : utf8Bytes(text[units]);
    if (bytes + step > budget) break;
    bytes += step;
    units += pair ? 2 : 1;
  }
  return text.substr(0, units);
}

// FNV-1a over the UTF-16 units: stable across runs, builds and machines,
// which a resume needs.
std::uint64_t nameHash(std::u16string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char16_t unit : text) {
    // Each unit feeds its low byte, then its high byte: u'A' feeds 0x41, then 0x00.
    for (const unsigned byte : {unit & 0xFFu, unsigned(unit) >> 8}) {
      hash ^= byte;
      hash *= 0x100000001b3ull;
    }
  }
  return hash;
}

std::u16string hashTag(std::u16string_view text) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string tag(17, u'~');
  std::uint64_t hash = nameHash(text);
  // Fills positions 16 down to 1 from the lowest nibble up, so position 0 keeps '~' and the hex
  // reads most significant first.
  for (std::size_t i = 16; i > 0; --i, hash >>= 4) tag[i] = kDigits[hash & 0xF];
  return tag;
}

}  // namespace

std::u16string toLongPath(std::u16string_view path) {
  // A 259-unit path stays as it is; a path of 260 units gets the prefix.
  if (path.size() < kLongPathLimit) return std::u16string(path);
  std::u16string longPath(win::kLongPathPrefix);
  longPath += path;
  return longPath;
}

std::u16string uniqueLocalName(TUniqueNameMap& names, const std::u16string& requested) {
  return uniqueLocalName(names, requested, [](const std::u16string& candidate) { return fileExists(candidate); });
}

std::u16string uniqueLocalName(TUniqueNameMap& names, const std::u16string& requested, const TNameExists& exists) {
  if (const auto known = names.find(requested); known != names.end()) return known->second;
  std::u16string candidate = requested;
  for (std::uint64_t suffix = 1; isTaken(names, candidate, exists); ++suffix) {
    candidate = numberedName(requested, suffix);
  }
  // Recorded so that a repeat request gets the same answer and other requests treat this candidate
  // as taken.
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
  // The separator is added only after success, which leaves path untouched on failure.
  if (path.back() != win::kPathSeparator) path.push_back(win::kPathSeparator);
  return true;
}

bool moveFileReplacing(std::u16string_view source, std::u16string_view target) {
  return win::renameReplacing(toLongPath(source), toLongPath(target));
}

bool fileExists(std::u16string_view path) { return win::entryExists(toLongPath(path)); }

std::u16string suffixedLocalName(std::u16string_view path, std::u16string_view suffix) {
  const std::size_t leafStart = path.find_last_of(win::kPathSeparator) + 1;  // npos + 1 is 0
  const std::u16string_view leaf = path.substr(leafStart);
  const std::size_t leafBytes = utf8Length(leaf), suffixBytes = utf8Length(suffix);
  std::u16string name(path);
  const std::u16string tag = hashTag(leaf);
  // For example, a 250-byte level with ".qvtmp" needs 256 bytes. It is cut to at most 255-6-17 =
  // 232 bytes of the level, then the 17-unit ASCII tag, then the suffix.
  if (leafBytes > kMaxNameBytes || leafBytes + suffixBytes <= kMaxNameBytes ||
      suffixBytes + tag.size() >= kMaxNameBytes)
    return name += suffix;
  name.resize(leafStart);
  name += headWithin(leaf, kMaxNameBytes - suffixBytes - tag.size());
  name += tag;
  return name += suffix;
}

std::u16string tempDownloadName(std::u16string_view path) { return suffixedLocalName(path, kTempSuffix); }

std::u16string notTempDownloadName(std::u16string path) {
  // "a.pdf.qvtmp" becomes "a.pdf.qvtmp.1", which no longer ends with the suffix.
  if (path.ends_with(kTempSuffix)) path += u".1";
  return path;
}
