// The server's answers to the upload exchange, and what the plug-in builds
// from them: the attachment id goes back to the server in every block URL,
// so a hostile id must not add pairs to that URL or the query form.
//
// Checked: an answer gives only the errors the exchange defines; an id
// holds no blank or line break; a block URL built with it reads back with
// the same offset, id and pairs; the query form keeps its six pairs; URL
// encoding round-trips any bytes.

#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/fb/URI.h"
#include "transfer/TransferStep.h"
#include "transfer/upload/UploadExchange.h"

namespace {

constexpr char kUploadUrl[] = "http://127.0.0.1:8080/upload?box=in";

const FB::URI::QueryPair* pairNamed(const FB::URI& uri, std::string_view key) {
  const auto& pairs = uri.query_data;
  const auto at = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.key == key; });
  return at == pairs.end() ? nullptr : &*at;
}

void queryAnswer(std::string_view text) {
  const upload::QueryAnswer answer = upload::parseQueryAnswer(text);
  FUZZ_CHECK(answer.error == 0 || (answer.error >= transfer::ComposeNotFound && answer.error <= transfer::OtherAnswer));
  FUZZ_CHECK(answer.attachId.find_first_of(" \t\r\n") == std::string::npos);

  for (const bool deflated : {false, true}) {
    const FB::URI uri = upload::blockUri(kUploadUrl, answer.offset, answer.attachId, deflated);
    const FB::URI back = FB::URI::fromString(uri.toString());
    FUZZ_CHECK(back.query_data.size() == (deflated ? 4u : 3u));
    const auto* id = pairNamed(back, "attachId");
    const auto* offset = pairNamed(back, "offset");
    FUZZ_CHECK(id && id->value == (answer.attachId.empty() ? "-1" : answer.attachId));
    FUZZ_CHECK(offset && offset->value == std::to_string(answer.offset));
  }

  upload::QueryFields fields;
  fields.fileName = std::string(text);
  fields.attachId = answer.attachId;
  fields.crc = std::string(text.substr(0, 16));
  fields.display = std::string(text);
  const std::string form = upload::buildQueryForm(fields);
  FUZZ_CHECK(std::count(form.begin(), form.end(), '&') == 5);
  FUZZ_CHECK(std::count(form.begin(), form.end(), '=') == 6);
}

void blockAnswer(std::string_view text) {
  using Kind = upload::BlockAnswer::Kind;
  const upload::BlockAnswer answer = upload::parseBlockAnswer(text);
  switch (answer.kind) {
    case Kind::Refused:
      FUZZ_CHECK(answer.error == transfer::ComposeNotFound || answer.error == transfer::SizeOverflow ||
                 answer.error == transfer::OtherAnswer);
      break;
    case Kind::Malformed:
      FUZZ_CHECK(answer.error == transfer::NetError && !answer.text.empty());
      break;
    case Kind::CrcOk:
    case Kind::ActualSize:
      FUZZ_CHECK(answer.error == 0);
      break;
  }
}

void urls(std::string_view text) {
  const std::string bytes(text);
  FUZZ_CHECK(FB::URI::urlDecode(FB::URI::urlEncode(bytes)) == bytes);
  FB::URI::urlDecode(bytes);
  const FB::URI uri = FB::URI::fromString(bytes);
  FB::URI::fromString(uri.toString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  queryAnswer(text);
  blockAnswer(text);
  urls(text);
  return 0;
}
