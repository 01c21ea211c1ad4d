#pragma once
// The text of the upload exchange with the mail server: the query form, the
// block request's URL and post headers, and what the server's answers say.
// Pure functions, so the exact bytes are testable without a server.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fb/URI.h"

namespace upload {

// The "fileName" the server is told: the whole path with keepFullPath or
// when it holds no separator, otherwise the part after the last "/".
std::string fileNameForQuery(const std::u16string& path, bool keepFullPath);

struct QueryFields {
  std::string fileName;
  std::uint64_t size = 0;
  std::string crc;
  std::string attachId;  // "" is sent as "-1"
  bool withCrc2 = true;  // the "crc2" pair only for network-folder uploads
  std::string crc2;
  std::string display;
};

// The form body: fileName, size, crc, attachId, [crc2], display, each key
// and value URL-encoded, joined by "&".
std::string buildQueryForm(const QueryFields& fields);

// The upload URL (with the extra argument already appended) with "offset",
// "attachId" and, for a compressed block, "contentEncoding=deflate" added
// after the pairs it carries.
FB::URI blockUri(const std::string& uploadUrl, std::uint64_t offset, const std::string& attachId, bool deflated);

// The block request's post headers for the browser string: under "NPAPI"
// the Content-Type line ends in LF and the Content-Length line follows
// without a line end (the browser ends the headers); under any other
// browser only the Content-Type line, ending in CR LF.
std::string blockPostHeaders(const std::string& browser, std::uint64_t bodyLength);

// The block size a pass chooses when none is set: a twentieth of a file of
// up to 10 MiB, a hundredth of a larger one, never below 204,800 bytes.
std::uint64_t automaticBlockSize(std::uint64_t fileSize);

// The most bytes an answer of the server may hold.  Query and block answers
// are a few short lines; a longer one fails its request as the network
// would, instead of being kept whole, however large.
inline constexpr std::size_t kMaxAnswerSize = 64 * 1024;

// What a query answer says, tested in this order.
struct QueryAnswer {
  int error = 0;          // 6, 7, 8 or 9 when "S_OK" is missing; 0 otherwise
  bool hasAttachId = false;
  std::string attachId;   // after "attid=", up to a blank, tab, CR or LF
  bool crcOk = false;     // "crcOK=1": the server holds the file
  std::uint64_t offset = 0;  // digits after the first "offset=", 0 without
  bool acceptDeflate = false;
};
QueryAnswer parseQueryAnswer(std::string_view text);

// What a block answer says.
struct BlockAnswer {
  enum class Kind { Refused, Malformed, CrcOk, ActualSize };
  Kind kind = Kind::Malformed;
  int error = 0;               // Refused: 6, 8 or 9; Malformed: 5
  std::string text;            // Refused and Malformed: the error text
  std::uint64_t actualSize = 0;
};
BlockAnswer parseBlockAnswer(std::string_view text);

}  // namespace upload
