// TUploadItem: the page members that look at the file and change settings.

#include <algorithm>
#include <limits>
#include <vector>

#include "mail/EncodeCodecs.h"
#include "platform/fb/JSAPI.h"
#include "platform/win/File.h"
#include "platform/win/Shell.h"
#include "helpers/PageOptions.h"
#include "transfer/checksum/TCRCBase.h"
#include "transfer/upload/TUploadItem.h"

namespace {

// Opens a fresh handle on every call, so the size is what the file holds now, not what the
// checksum pass measured; a file that cannot be opened gives nullopt.
std::optional<std::uint64_t> systemSize(const std::u16string& path) {
  const win::File file = win::File::open(path, win::File::Access::Read);
  if (!file.isOpen()) return std::nullopt;
  return file.size();
}

std::u16string packed(const std::string& bytes) { return encode::packBinaryString(encode::bytesToBinaryString(bytes)); }

// Base64 with CR LF after every lineLength characters (padding included);
// a last full line ends with CR LF too.  0 gives one unbroken line.
std::string base64Wrapped(const std::string& bytes, std::uint64_t lineLength) {
  const std::string flat = encode::encodeBase64Lines(bytes, 0);
  if (lineLength == 0) return flat;
  std::string out;
  // Room for two bytes per full line plus one spare line: 10 characters at length 4 reserve 10 +
  // 2·(2+1) = 16, and the output is "abcd\r\nefgh\r\nij", 14 bytes.
  out.reserve(flat.size() + 2 * (flat.size() / lineLength + 1));
  for (std::size_t at = 0; at < flat.size(); at += lineLength) {
    const std::size_t n = std::min<std::uint64_t>(lineLength, flat.size() - at);
    out.append(flat, at, n);
    // Only a full line gets CR LF, so 8 characters at length 4 end in CR LF while 10 do not.
    if (n == lineLength) out += "\r\n";
  }
  return out;
}

void refuseHugeRead(std::uint64_t length) {
  // Checked after `readRange` clamps the length to the file, so a huge length on a small file
  // still reads.
  if (length > TUploadItem::kMaxPageRead)
    throw FB::script_error("read of " + std::to_string(length) + " bytes is larger than " +
                           std::to_string(TUploadItem::kMaxPageRead));
}

}  // namespace

// A file that cannot be opened reports 0, the same as an empty one.
std::uint64_t TUploadItem::getSize() { return systemSize(path_).value_or(0); }

std::string TUploadItem::getSizeStr() { return std::to_string(getSize()); }

std::string TUploadItem::getContentType() { return file_.contentType(); }

void TUploadItem::init(std::optional<FB::JSObjectPtr> options) {
  // With no options or a null object, the item keeps what `setup` gave it.
  if (!options || !*options) return;
  using pageoptions::into;
  // Keys that are missing keep their values. The exchange reads `blockSize_` and `compression_`
  // again for every block, so a change made during an upload reaches the next block sent.
  pageoptions::readOptions(*options, {
                                         {"blocksize", into(blockSize_)},
                                         {"compress", into(compression_)},
                                         {"netfolder", into(netfolder_)},
                                         {"query", into(queryUrl_)},
                                         {"upload", into(uploadUrl_)},
                                         {"notify", pageoptions::intoObject(notify_)},
                                         {"display", into(displayName_)},
                                         {"extarg", into(extraArgument_)},
                                         {"keepfullpath", into(keepFullPath_)},
                                     });
}

std::optional<std::string> TUploadItem::readRange(std::uint64_t offset, std::uint64_t length) {
  const auto size = systemSize(path_);
  // An offset at or past the end gives nullopt; for a 100-byte file, offset 90 with length 50 is
  // clamped to 10 bytes.
  if (!size || offset >= *size) return std::nullopt;
  length = std::min(length, *size - offset);
  refuseHugeRead(length);
  if (!file_.seek(offset)) return std::nullopt;
  std::string bytes(length, '\0');
  // A short read shrinks the result, and a read of nothing gives nullopt.
  bytes.resize(file_.read(bytes.data(), bytes.size()));
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::string> TUploadItem::readWholeFile() {
  const auto size = systemSize(path_);
  if (!size) return std::nullopt;
  // Needed because `readRange` refuses offset 0 on an empty file (0 >= 0), which would turn an
  // empty file into a failure.
  if (*size == 0) return std::string();
  return readRange(0, *size);
}

std::u16string TUploadItem::read(std::uint64_t offset, std::uint64_t length) {
  const auto bytes = readRange(offset, length);
  // A failed read and an empty file both reach the page as an empty string.
  return bytes ? packed(*bytes) : std::u16string();
}

std::u16string TUploadItem::readAll() {
  const auto bytes = readWholeFile();
  return bytes ? packed(*bytes) : std::u16string();
}

std::string TUploadItem::base64(std::uint64_t offset, std::uint64_t length) {
  const auto bytes = readRange(offset, length);
  return bytes ? encode::encodeBase64Lines(*bytes, 0) : std::string();
}

std::string TUploadItem::base64ln(std::uint64_t lineLength) {
  const auto bytes = readWholeFile();
  return bytes ? base64Wrapped(*bytes, lineLength) : std::string();
}

std::string TUploadItem::crc(std::int32_t type) {
  const std::shared_ptr<TCRCBase> sum = createChecksum(type);
  const auto size = systemSize(path_);
  // An unopenable file or a failed seek gives an empty string, not a checksum.
  if (!size || !file_.seek(0)) return "";
  // The piece size is the block size, as the pass reads; a huge one is
  // read in bounded pieces, which gives the same checksum.
  constexpr std::uint64_t kMaxPiece = 64ull * 1024 * 1024;
  // With a block size of 0 (neither the page nor a pass has set one yet), a non-empty file gives
  // an empty string. An empty file leaves the buffer at size 0, skips the loop and gives the
  // checksum of nothing.
  const std::uint64_t piece = std::min(blockSize_, kMaxPiece);
  if (*size != 0 && piece == 0) return "";
  // The buffer is never larger than the file, so a 1 MiB piece on a 100-byte file allocates 100
  // bytes.
  std::vector<std::uint8_t> buffer(std::min(piece, *size));
  for (std::uint64_t done = 0; done < *size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *size - done));
    const std::size_t n = file_.read(buffer.data(), want);
    // If the file ends early, the result is an empty string rather than the checksum of the part
    // that was read.
    if (n == 0) return "";
    sum->update(buffer.data(), n);
    done += n;
  }
  sum->finish();
  return sum->result();
}

void TUploadItem::shellExec(const std::u16string& operation) {
  if (path_.empty()) return;
  // An empty operation passes a null verb, so the shell uses its default action for the file.
  win::ShellExecuteW(0, operation.empty() ? nullptr : operation.c_str(), path_.c_str(), nullptr, nullptr,
                     win::SW_SHOWNORMAL);
}
