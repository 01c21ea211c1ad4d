#include "mail/MessageView.h"

#include <algorithm>
#include <strings.h>

#include "mail/EncodeCodecs.h"
#include "mail/ExtendedParameter.h"

namespace mailview {

namespace {

using StoreFn = std::int32_t (CMimeBody::*)(char*, std::int32_t) const;

std::optional<std::string> storeWith(const CMimeBody& part, StoreFn store) {
  const std::int32_t length = part.GetLength();
  if (length < 0 || length == INT32_MAX) return std::nullopt;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const std::int32_t written = (part.*store)(text.data(), length + 1);
  if (written < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(written));
  return text;
}

bool beginsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool isUtf8Name(std::string_view charset) {
  return charset.empty() || ::strcasecmp(std::string(charset).c_str(), "UTF-8") == 0 ||
         ::strcasecmp(std::string(charset).c_str(), "UTF8") == 0;
}

// Bytes of the charset's words as UTF-8; the bytes unchanged when iconv
// does not know the charset, so nothing is lost.
std::string toUtf8(const std::string& bytes, std::string_view charset) {
  if (bytes.empty() || isUtf8Name(charset)) return bytes;
  std::string converted = encode::encodeCharset(bytes, charset, "UTF-8");
  return converted.empty() ? bytes : converted;
}

bool holdsControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The parameter as the library reads it; when that is empty, its extended
// form, which senders use for names outside ASCII.
std::string parameterText(const CMimeHeader& header, std::string_view field, std::string_view param) {
  const CMimeHeaderField* found = header.FindField(field);
  if (!found) return "";
  std::string value = toUtf8(found->GetParameter(param), found->charset);
  if (value.empty()) {
    if (const auto extended = findExtendedParameter(found->value, param))
      value = toUtf8(extended->bytes, extended->charset);
  }
  return holdsControl(value) ? "" : value;
}

bool contains(const std::string* value, std::string_view what) {
  return value && value->find(what) != std::string::npos;
}

}  // namespace

std::optional<std::string> storeWhole(const CMimeBody& part) { return storeWith(part, &CMimeBody::Store); }

std::optional<std::string> storeContent(const CMimeBody& part) {
  return storeWith(part, &CMimeBody::StoreContent);
}

std::string contentOf(const CMimeBody& part) {
  if (!part.content() || part.contentLength() <= 0) return "";
  return std::string(part.content(), static_cast<std::size_t>(part.contentLength()));
}

CMimeBody* bodyAt(CMimeBody& message, std::int64_t index, bool allowNegative) {
  if (index < 0) {
    if (!allowNegative) return nullptr;
    index = 0;
  }
  if (!message.IsMultipart()) return index == 0 ? &message : nullptr;
  const auto& children = message.children();
  return static_cast<std::uint64_t>(index) < children.size() ? children[static_cast<std::size_t>(index)].get()
                                                               : nullptr;
}

CMimeBody* leafAt(CMimeBody& message, std::int32_t index) {
  std::vector<CMimeBody*> leaves;
  collectLeafParts(&message, leaves);
  if (leaves.empty() || index >= static_cast<std::int64_t>(leaves.size())) return nullptr;
  return leaves[static_cast<std::size_t>(std::max(index, 0))];
}

std::int32_t leafCount(CMimeBody& message) {
  std::vector<CMimeBody*> leaves;
  return collectLeafParts(&message, leaves);
}

const CMimeBody* findMainTextPart(const CMimeBody& message) {
  if (!message.IsMultipart()) return &message;
  const CMimeBody* plain = nullptr;
  for (const auto& child : message.children()) {
    const std::string* type = child->GetContentType();
    if (contains(type, "text/html")) return child.get();
    if (contains(type, "text/plain")) {
      if (!plain) plain = child.get();
    } else if (contains(type, "multipart/alternative")) {
      for (const auto& inner : child->children()) {
        const std::string* innerType = inner->GetContentType();
        if (contains(innerType, "text/html")) return inner.get();
        if (contains(innerType, "text/plain") && !plain) plain = inner.get();
      }
      return plain;
    }
  }
  return plain;
}

std::string fieldText(const CMimeHeader& header, std::string_view name) {
  const CMimeHeaderField* field = header.FindField(name);
  return field ? toUtf8(field->value, field->charset) : "";
}

std::string partName(const CMimeBody& part) {
  std::string name = parameterText(part, "Content-Disposition", "filename");
  return name.empty() ? parameterText(part, "Content-Type", "name") : name;
}

std::string attachmentName(const CMimeBody& part) {
  std::string name = partName(part);
  if (!name.empty()) return name;
  const std::string* type = part.GetContentType();
  if (!type || beginsWithNoCase(*type, "text")) return "--" + part.GetSubType() + "--";
  return "--" + *type + "--";
}

}  // namespace mailview
