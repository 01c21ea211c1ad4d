#include "mail/ComposeText.h"

#include <algorithm>

#include "helpers/Charsets.h"
#include "mail/mime/MimeCharset.h"
#include "platform/base/AsciiText.h"
#include "platform/base/utf.h"
#include "platform/win/CodePage.h"

namespace {

// Replaces every `from` by `to`.  Each replacement is one byte long, so
// scanning on after it is the same as resuming one byte after its start.
void replaceAll(std::string& text, std::string_view from, char to) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out.push_back(to);
    done = at + from.size();
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

// A label with no letter or digit ("!!!", "*") names no charset, nor does
// one with an RFC 2231 language ("UTF-8*en"), which is no charset name in a
// text part's parameter: the converter would take either for the locale's
// charset, and the label would then describe nothing.
bool namesACharset(std::string_view label) {
  return label.find('*') == std::string_view::npos &&
         std::any_of(label.begin(), label.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string stringOrDefault(std::string_view text, std::string_view fallback) {
  return std::string(text.empty() ? fallback : text);
}

MailText mailTextInCharset(std::string_view utf8, std::string_view charset) {
  const std::string requested = stringOrDefault(charset, "UTF-8");
  // The label goes into the header as it is: one no charset has is refused.
  const std::string name(mime::usableCharset(requested));
  if (name.empty() || !namesACharset(name)) return {std::string(utf8), "UTF-8"};
  auto bytes = mime::fromUtf8(utf8, name);
  if (!bytes) return {std::string(utf8), "UTF-8"};
  const bool number = std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  return {std::move(*bytes), number ? win::codePageCharset(charsetToCodePage(name)) : name};
}

MailText mailTextInCharset(std::u16string_view text, std::string_view charset) {
  // Unpaired surrogates have no UTF-8 form: they become U+FFFD first.
  std::u16string sound(text);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const char16_t unit = sound[i];
    const bool high = unit >= 0xD800 && unit < 0xDC00;
    const bool lowNext = i + 1 < sound.size() && sound[i + 1] >= 0xDC00 && sound[i + 1] < 0xE000;
    if (high && lowNext) {
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      sound[i] = 0xFFFD;
    }
  }
  return mailTextInCharset(base::wideToUtf8(sound), charset);
}

MailText fileNameInCharset(std::u16string_view path, std::string_view charset) {
  const std::size_t slash = path.find_last_of(u'/');
  if (slash != std::u16string_view::npos) path.remove_prefix(slash + 1);
  return mailTextInCharset(path, charset);
}

std::string htmlToPlainText(std::string_view html) {
  std::string text;
  std::string tag;
  bool inQuotes = false;
  bool inTag = false;
  for (const char c : html) {
    if (c == '"') {
      inQuotes = !inQuotes;
      if (!inTag) text.push_back(c);
      else tag.push_back(c);
      continue;
    }
    if (inQuotes) {
      if (inTag) tag.push_back(c);
      else text.push_back(c);
    } else if (c == '<') {
      inTag = true;
    } else if (c == '>' && inTag) {
      if (tag == "br") text += "\r\n";
      tag.clear();
      inTag = false;
    } else if (inTag) {
      tag.push_back(base::asciiLower(c));
    } else {
      text.push_back(c);
    }
  }
  replaceAll(text, "&lt;", '<');
  replaceAll(text, "&gt;", '>');
  replaceAll(text, "&amp;", '&');
  replaceAll(text, "&quot;", '"');
  replaceAll(text, "&nbsp;", ' ');
  return text;
}
