#include "mail/MessageView.h"

#include <algorithm>
#include <strings.h>

#include "mail/mime/ExtendedParameter.h"
#include "mail/mime/MimeCharset.h"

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

bool holdsControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The parameter as the library reads its plain form, in the field's
// charset; when that is empty, its extended form, in the charset that form
// names (senders use it for names outside ASCII).
std::string parameterText(const CMimeHeader& header, std::string_view field, std::string_view param) {
  const CMimeHeaderField* found = header.FindField(field);
  if (!found) return "";
  std::string value;
  if (found->FindParameter(param, nullptr, nullptr)) value = mime::toUtf8(found->GetParameter(param), found->charset);
  if (value.empty()) {
    if (const auto extended = findExtendedParameter(found->value, param))
      value = mime::toUtf8(extended->bytes, extended->charset);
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
  return field ? mime::toUtf8(field->value, field->charset) : "";
}

bool isTextPart(const CMimeBody& part) {
  const std::string* type = part.GetContentType();
  return !type || beginsWithNoCase(*type, "text");
}

std::string charsetOf(const CMimeBody& part) { return part.GetFieldParameter("Content-Type", "charset"); }

std::string textOf(const CMimeBody& part) { return mime::toUtf8(contentOf(part), charsetOf(part)); }

std::string partName(const CMimeBody& part) {
  std::string name = parameterText(part, "Content-Disposition", "filename");
  return name.empty() ? parameterText(part, "Content-Type", "name") : name;
}

std::string attachmentName(const CMimeBody& part) {
  std::string name = partName(part);
  if (!name.empty()) return name;
  const std::string* type = part.GetContentType();
  if (!type || beginsWithNoCase(*type, "text")) return "--" + mime::toUtf8(part.GetSubType(), "") + "--";
  return "--" + fieldText(part, "Content-Type") + "--";
}

}  // namespace mailview
