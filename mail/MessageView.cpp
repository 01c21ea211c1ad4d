#include "mail/MessageView.h"

#include <algorithm>

#include "mail/mime/CMimeCodeBase.h"
#include "platform/base/AsciiText.h"
#include "mail/mime/ExtendedParameter.h"
#include "mail/mime/LineEnds.h"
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
  if (found->FindParameter(param, nullptr, nullptr))
    value = mime::toUtf8(mime::unfolded(found->GetParameter(param)), found->charset);
  if (value.empty()) {
    if (const auto extended = findExtendedParameter(found->value, param))
      value = mime::toUtf8(mime::unfolded(extended->bytes), extended->charset);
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

namespace {

// How deep the search for the main text looks through nested multipart
// parts; real mail nests a few of them, crafted mail no deeper.
constexpr int kMainTextDepth = 32;

enum class Walk { Go, Stop };

bool isMultipartOf(const CMimeBody& part, std::string_view subtype) {
  return part.IsMultipart() && mime::equalsNoCase(part.GetSubType(), subtype);
}

// The search for the main text over one part met on the walk: text/html
// ends it; the first text/plain is remembered (a part without Content-Type
// is text/plain, but in a multipart/digest, where it is a message of its
// own); a multipart/alternative is searched and ends the walk; the signed
// content of a multipart/signed and the first part of any other multipart
// (the root of a multipart/related, the text of a forwarded message in a
// nested multipart/mixed) are searched in their place.  A digest holds
// messages of their own, not this one's text, and is passed over.
class MainTextSearch {
 public:
  const CMimeBody* html = nullptr;
  const CMimeBody* plain = nullptr;

  Walk Visit(const CMimeBody& part, int depth, bool inDigest = false) {
    if (part.IsMultipart()) {
      if (depth >= kMainTextDepth) return Walk::Go;
      if (isMultipartOf(part, "alternative")) {
        Children(part, depth + 1);
        return Walk::Stop;
      }
      if (part.children().empty() || isMultipartOf(part, "digest")) return Walk::Go;
      const CMimeBody& first = *part.children().front();
      if (!isMultipartOf(part, "signed")) return Visit(first, depth + 1);
      // Signed mail with attachments signs a multipart/mixed: its children
      // are searched as the message's own would be.
      const bool container = first.IsMultipart() && !isMultipartOf(first, "alternative") &&
                             !isMultipartOf(first, "related") && !isMultipartOf(first, "signed");
      return container ? Children(first, depth + 1) : Visit(first, depth + 1);
    }
    const std::string* type = part.GetContentType();
    if (contains(type, "text/html")) {
      html = &part;
      return Walk::Stop;
    }
    if ((type ? contains(type, "text/plain") : !inDigest) && !plain) plain = &part;
    return Walk::Go;
  }

  Walk Children(const CMimeBody& part, int depth) {
    const bool digest = isMultipartOf(part, "digest");
    for (const auto& child : part.children()) {
      if (Visit(*child, depth, digest) == Walk::Stop) return Walk::Stop;
    }
    return Walk::Go;
  }
};

}  // namespace

const CMimeBody* findMainTextPart(const CMimeBody& message) {
  if (!message.IsMultipart()) return &message;
  MainTextSearch search;
  if (isMultipartOf(message, "signed")) {
    search.Visit(message, 0);
  } else {
    search.Children(message, 0);
  }
  return search.html ? search.html : search.plain;
}

std::string fieldText(const CMimeHeader& header, std::string_view name) {
  const CMimeHeaderField* field = header.FindField(name);
  return field ? mime::toUtf8(mime::unfolded(field->value), field->charset) : "";
}

std::string fieldValue(const CMimeHeader& header, std::string_view name) {
  const CMimeHeaderField* field = header.FindField(name);
  return field ? mime::unfolded(field->value) : "";
}

bool isTextPart(const CMimeBody& part) {
  const std::string* type = part.GetContentType();
  return !type || base::startsWithNoCase(*type, "text");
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
  if (!type || base::startsWithNoCase(*type, "text")) return "--" + mime::toUtf8(part.GetSubType(), "") + "--";
  return "--" + fieldText(part, "Content-Type") + "--";
}

}  // namespace mailview
