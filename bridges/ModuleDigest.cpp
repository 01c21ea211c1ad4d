/*
 * Checks a module file against the SHA-1 digest its build wrote beside it. recordedDigest reads
 * and checks the digest file, fileDigest hashes the module, and matches compares the two. A
 * missing, malformed or different digest sets ENOEXEC as the last error, while a failed module
 * read keeps the error the read set.
 */
#include "bridges/ModuleDigest.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "transfer/checksum/TSHA1Checksum.h"

namespace moduledigest {
namespace {

constexpr std::size_t kDigestDigits = 40;
// The module is read 1 MiB (1 << 20 bytes) at a time, so memory stays fixed whatever the module's
// size.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The digest the build recorded: 40 lower-case hexadecimal digits, then
// nothing but a line end.
std::optional<std::string> recordedDigest(const std::string& digestPath) {
  const win::File file = win::File::openNative(digestPath, win::File::Access::Read);
  if (!file.isOpen()) return std::nullopt;
  // One byte more than a digest with a CR LF, so a longer file shows.
  char text[kDigestDigits + 3] = {};
  // At most 43 bytes are read, while a good file has 40, 41 or 42, so any extra content leaves too
  // many digits for the size check.
  const std::optional<std::size_t> got = file.readAt(0, text, sizeof text);
  if (!got) return std::nullopt;
  std::string digest(text, *got);
  // LF is stripped first, then CR, so a "\r\n", "\n" or lone "\r" ending each leaves just the
  // digits.
  if (digest.ends_with('\n')) digest.pop_back();
  if (digest.ends_with('\r')) digest.pop_back();
  if (digest.size() != kDigestDigits || !std::all_of(digest.begin(), digest.end(), isLowerHex)) return std::nullopt;
  return digest;
}

std::optional<std::string> fileDigest(const std::string& path) {
  win::File file = win::File::openNative(path, win::File::Access::Read);
  if (!file.isOpen()) return std::nullopt;
  TSHA1Checksum sha1;
  std::vector<unsigned char> piece(kReadPiece);
  for (;;) {
    const std::optional<std::size_t> got = file.read(piece.data(), piece.size());
    if (!got) return std::nullopt;
    // A read of zero bytes ends the loop at the end of the file, so an empty module is hashed with
    // no update calls.
    if (*got == 0) break;
    sha1.update(piece.data(), *got);
  }
  sha1.finish();
  return sha1.result();
}

}  // namespace

bool matches(const std::string& modulePath) {
  const std::optional<std::string> recorded = recordedDigest(modulePath + QV_MODULE_DIGEST_SUFFIX);
  if (!recorded) {
    win::setLastError(ENOEXEC);
    return false;
  }
  const std::optional<std::string> actual = fileDigest(modulePath);
  // No ENOEXEC is set here, so the error the failed read gave stays the last error.
  if (!actual) return false;
  if (*actual != *recorded) {
    win::setLastError(ENOEXEC);
    return false;
  }
  return true;
}

}  // namespace moduledigest
