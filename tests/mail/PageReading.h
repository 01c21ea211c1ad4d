#pragma once
// Every reading member of a mail object as a page calls it (through its
// page interface), and whether what each gives is text a page can hold:
// narrow text valid UTF-8, wide text free of lone surrogates, except the
// byte escapes U+DC80..U+DCFF of the members that carry message bytes.

#include <algorithm>
#include <string>
#include <vector>

#include "mail/mime/MimeCharset.h"
#include "platform/fb/JSAPI.h"

namespace mailtest {

struct PageReading {
  std::string member;
  FB::variant value;
  bool mayHoldBytes;  // message text: escapes allowed
};

// Whether the value is text as described above.
inline bool isPageText(const FB::variant& value, bool escapesAllowed) {
  if (value.kind() == FB::variant::Kind::String) return mime::isUtf8(value.convert_cast<std::string>());
  if (value.kind() != FB::variant::Kind::WString) return false;
  const auto units = value.convert_cast<std::u16string>();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      ++i;
    } else if (u >= 0xD800 && u < 0xE000 && !(escapesAllowed && u >= 0xDC80 && u <= 0xDCFF)) {
      return false;
    }
  }
  return true;
}

// Calls every reading member of the loaded message, bodies and leaf parts
// up to `limit` each.
inline std::vector<PageReading> readAsPage(FB::JSAPI& mime, int limit = 64) {
  std::vector<PageReading> out;
  const auto property = [&](const char* name, bool bytes) { out.push_back({name, mime.getProperty(name), bytes}); };
  const auto method = [&](const std::string& name, FB::VariantList args, bool bytes) {
    out.push_back({name + "(" + args.at(0).convert_cast<std::string>() + ")", mime.invoke(name, args), bytes});
  };
  for (const char* name : {"getFrom", "getTo", "getCc", "getBcc", "getSubject", "getDate", "getSignMethod",
                           "getMailContentType", "getMailContent", "getLastErrorMessage"})
    property(name, false);
  for (const char* name : {"getBody", "getMailMessage"}) property(name, true);
  for (const char* field : {"From", "Subject", "Content-Type", "X-Missing"}) method("getMimeField", {field}, false);
  method("getDataToSigne", {false}, true);
  const int bodies = std::min(mime.getProperty("getBodyCount").convert_cast<int>(), limit);
  for (int b = 0; b < bodies; ++b)
    for (const char* name : {"getBodyAt", "getBodyOnlyAt", "getBodyOnlyWithoutRNAt"}) method(name, {b}, true);
  const int leaves = std::min(mime.getProperty("getAttachmentCount").convert_cast<int>(), limit);
  for (int i = 0; i < leaves; ++i) {
    method("getAttachmentName", {i}, false);
    method("getAttachmentAsStringAt", {i}, false);
  }
  return out;
}

// The members whose value is no page text, with what they gave.
inline std::vector<std::string> pageTextFaults(const std::vector<PageReading>& readings) {
  std::vector<std::string> faults;
  for (const auto& r : readings) {
    if (isPageText(r.value, r.mayHoldBytes)) continue;
    std::string shown;
    if (r.value.kind() == FB::variant::Kind::String) shown = r.value.convert_cast<std::string>();
    faults.push_back(r.member + ": " + shown);
  }
  return faults;
}

}  // namespace mailtest
