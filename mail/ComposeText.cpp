#include "mail/ComposeText.h"

#include <cctype>

#include "platform/base/utf.h"
#include "platform/win/CodePage.h"
#include "helpers/Charsets.h"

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

}  // namespace

std::string stringOrDefault(std::string_view text, std::string_view fallback) {
  return std::string(text.empty() ? fallback : text);
}

std::string textInCharset(std::u16string_view text, std::string_view charset) {
  const std::string name = stringOrDefault(charset, "UTF-8");
  if (auto converted = win::wideToMultiByte(charsetToCodePage(name), text)) return std::move(*converted);
  return *win::wideToMultiByte(win::kCodePageUtf8, text);
}

std::string fileNameInCharset(std::u16string_view path, std::string_view charset) {
  const std::size_t slash = path.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) path.remove_prefix(slash + 1);
  return textInCharset(path, charset);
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
      tag.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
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
