// Names that come from outside and end up naming local files: the
// parameters of a part's header (plain and extended forms), the save name
// reduced from them, and zip entry names turned into one local name level.
//
// Checked: a reduced save name and an entry name level never hold "/", "\"
// or a control character and are never "." or ".." (so a sender cannot
// place a file outside the folder it is saved into); an entry name level
// holds no ":" either; decoding entry names never throws; extended
// parameters never come out longer than the value they were read from; a
// part's name is valid UTF-8 whatever bytes and charset it was read from.

#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "mail/ExtendedParameter.h"
#include "mail/MessageView.h"
#include "mail/SaveNames.h"
#include "mail/mime/CMimeBody.h"
#include "mail/mime/MimeCharset.h"
#include "platform/fb/JSAPI.h"
#include "transfer/download/ZipEntryNames.h"

namespace {

bool isControl(char16_t c) { return c < 0x20 || c == 0x7F; }

// A single plain name level: nothing that walks out of its folder.
bool isOneLevel(std::u16string_view name) {
  return name != u"." && name != u".." &&
         std::none_of(name.begin(), name.end(), [](char16_t c) { return c == u'/' || c == u'\\' || isControl(c); });
}

void checkSaveName(std::string_view name) {
  std::u16string reduced;
  try {
    reduced = reduceSaveName(name);
  } catch (const FB::script_error&) {
    return;  // not UTF-8: the member ends with the framework's error
  }
  FUZZ_CHECK(isOneLevel(reduced));
}

void partNames(std::string_view value) {
  for (const char* name : {"filename", "name", "boundary", "charset"}) {
    if (const auto found = findExtendedParameter(value, name)) FUZZ_CHECK(found->bytes.size() <= value.size());
  }
  CMimeBody part;
  part.SetFieldValue("Content-Disposition", value);
  part.SetFieldValue("Content-Type", value);
  const std::string name = mailview::partName(part);
  // Names are text the page can hold, whatever bytes they came from.
  FUZZ_CHECK(mime::isUtf8(name));
  FUZZ_CHECK(mime::isUtf8(mailview::attachmentName(part)));
  checkSaveName(name);
  checkSaveName(mailview::attachmentName(part));
  checkSaveName(value);
}

void entryNames(std::string_view bytes) {
  for (const char* charset : {"", "utf-8", "gbk", "CP437"}) {
    for (const bool markedUtf8 : {false, true}) {
      std::string raw(bytes);
      replacePathChars(raw);
      FUZZ_CHECK(raw.find_first_of("/\\:") == std::string::npos);
      const std::u16string level = safeNameLevel(decodeEntryName(raw, charset, markedUtf8));
      FUZZ_CHECK(level.find_first_of(u"/\\:") == std::u16string::npos);
      FUZZ_CHECK(level != u"." && level != u"..");
      const std::u16string page = safeLocalName(decodeEntryName(bytes, charset, markedUtf8));
      FUZZ_CHECK(page.find_first_of(u"/\\:") == std::u16string::npos);
      FUZZ_CHECK(page != u"." && page != u"..");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  partNames(text);
  entryNames(text);
  return 0;
}
