/*
 * Builds the text of an upload's exchange with the mail server and reads the server's answers. It
 * makes the query form, the block request's URL and post headers, the automatic block size and the
 * changed-file message, and it parses query and block answers into their structs. No function
 * keeps state. The helpers in the unnamed namespace supply URL-encoded pairs and decimal text.
 * Answers are read by substring search, so the order in which tokens are tested decides the
 * result.
 */
#include "transfer/upload/UploadExchange.h"

#include "platform/base/AsciiText.h"
#include "platform/base/utf.h"
#include "platform/win/FileSystem.h"
#include "helpers/DecimalText.h"
#include "transfer/TransferStep.h"

namespace upload {

namespace {

bool holds(std::string_view text, std::string_view token) { return text.find(token) != std::string_view::npos; }

void appendPair(std::string& form, std::string_view key, const std::string& value) {
  if (!form.empty()) form += '&';
  form += FB::URI::urlEncode(std::string(key));
  form += '=';
  form += FB::URI::urlEncode(value);
}

std::string decimal(std::uint64_t value) {
  std::string text;
  appendDecimal(text, value);
  return text;
}

// A block refusal's text: from the line after the first non-blank one on;
// the whole answer when there is no such line.
std::string refusalText(std::string_view text) {
  // For example, "ERR\nFA_UPLOAD_SIZE_EXCEEDED" yields "FA_UPLOAD_SIZE_EXCEEDED". Text made only
  // of blanks, or a single line, comes back whole.
  const std::size_t first = text.find_first_not_of(base::kLineBlanks);
  if (first == std::string_view::npos) return std::string(text);
  const std::size_t lf = text.find('\n', first);
  if (lf == std::string_view::npos) return std::string(text);
  return std::string(text.substr(lf + 1));
}

}  // namespace

std::string fileNameForQuery(const std::u16string& path, bool keepFullPath) {
  const std::size_t slash = path.rfind(win::kPathSeparator);
  if (keepFullPath || slash == std::u16string::npos) return base::wideToUtf8(path);
  // A path that ends in the separator yields an empty file name.
  return base::wideToUtf8(std::u16string_view(path).substr(slash + 1));
}

std::string buildQueryForm(const QueryFields& f) {
  std::string form;
  appendPair(form, "fileName", f.fileName);
  appendPair(form, "size", decimal(f.size));
  appendPair(form, "crc", f.crc);
  appendPair(form, "attachId", f.attachId.empty() ? "-1" : f.attachId);
  if (f.withCrc2) appendPair(form, "crc2", f.crc2);
  appendPair(form, "display", f.display);
  return form;
}

FB::URI blockUri(const std::string& uploadUrl, std::uint64_t offset, const std::string& attachId, bool deflated) {
  FB::URI uri = FB::URI::fromString(uploadUrl);
  uri.addQueryData("offset", decimal(offset));
  uri.addQueryData("attachId", attachId.empty() ? "-1" : attachId);
  if (deflated) uri.addQueryData("contentEncoding", "deflate");
  return uri;
}

std::string blockPostHeaders(const std::string& browser, std::uint64_t bodyLength) {
  if (browser != "NPAPI") return "Content-Type: application/octet-stream\r\n";
  return "Content-Type: application/octet-stream\nContent-Length: " + decimal(bodyLength);
}

std::uint64_t automaticBlockSize(std::uint64_t fileSize) {
  constexpr std::uint64_t kFloor = 204800;
  // 0xA00000 is 10,485,760 bytes. A 5,000,000-byte file gets 250,000. A 100,000,000-byte file gets
  // 1,000,000. A 20,000,000-byte file gets 200,000, which the floor raises to 204,800. Just past
  // 10 MiB the size drops from about 524,288 to the floor.
  const std::uint64_t q = fileSize <= 0xA00000 ? fileSize / 20 : fileSize / 100;
  return q < kFloor ? kFloor : q;
}

std::string fileChangedText(std::uint64_t measured, std::string_view doing) {
  return "the file changed while it was being " + std::string(doing) + ": it holds fewer than the " +
         decimal(measured) + " bytes measured before";
}

QueryAnswer parseQueryAnswer(std::string_view text) {
  QueryAnswer a;
  if (!holds(text, "S_OK")) {
    // "file_count_overflow" contains "overflow", so it must be tested before the plain "overflow"
    // or it would read as a size overflow.
    a.error = holds(text, "compose_not_found")     ? transfer::ComposeNotFound
              : holds(text, "file_count_overflow") ? transfer::FileCountOverflow
              : holds(text, "overflow")            ? transfer::SizeOverflow
                                                   : transfer::OtherAnswer;
    return a;
  }
  if (const std::size_t at = text.find("attid="); at != std::string_view::npos) {
    // The 6 skips "attid=". If the token ends the text, hasAttachId is still set and attachId is
    // empty.
    const std::string_view rest = text.substr(at + 6);
    a.hasAttachId = true;
    a.attachId = std::string(rest.substr(0, rest.find_first_of(base::kLineBlanks)));
  }
  a.crcOk = holds(text, "crcOK=1");
  if (const std::size_t at = text.find("offset="); at != std::string_view::npos)
    a.offset = parseDecimalPrefix(text.substr(at + 7));
  a.acceptDeflate = holds(text, "acceptEncoding=deflate");
  return a;
}

BlockAnswer parseBlockAnswer(std::string_view text) {
  using Kind = BlockAnswer::Kind;
  if (!holds(text, "S_OK")) {
    // The error code is chosen from the text after the first line only, so a token on the first
    // line is not matched.
    std::string why = refusalText(text);
    const int error = holds(why, "FA_COMPOSE_NOT_FOUND")      ? transfer::ComposeNotFound
                      : holds(why, "FA_UPLOAD_SIZE_EXCEEDED") ? transfer::SizeOverflow
                                                              : transfer::OtherAnswer;
    return {Kind::Refused, error, std::move(why), 0};
  }
  if (const std::size_t crc = text.find("crcOK"); crc != std::string_view::npos) {
    // The 5 skips "crcOK". The answer counts as CrcOk only when "true" lies between "crcOK" and
    // the next "boolean" after it.
    const std::size_t boolean = text.find("boolean", crc + 5);
    if (boolean == std::string_view::npos) return {Kind::Malformed, transfer::NetError, "upload respond crcOK has no boolean", 0};
    if (!holds(text.substr(crc, boolean - crc), "true")) return {Kind::Malformed, transfer::NetError, "upload respond crcOK return false", 0};
    return {Kind::CrcOk, 0, "", 0};
  }
  const std::size_t name = text.find("actualSize");
  // Each search starts only if the previous one found something, and npos carries forward. The
  // single test of lt therefore covers a missing name, '>' or '<'. The 10 skips "actualSize", and
  // the digits are read from just after '>'.
  const std::size_t gt = name == std::string_view::npos ? name : text.find('>', name + 10);
  const std::size_t lt = gt == std::string_view::npos ? gt : text.find('<', gt + 1);
  if (lt == std::string_view::npos) return {Kind::Malformed, transfer::NetError, "upload respond has no actualSize", 0};
  return {Kind::ActualSize, 0, "", parseDecimalPrefix(text.substr(gt + 1))};
}

}  // namespace upload
