/*
 * Turns the raw bytes of one zip entry name into a single local name level. Path bytes become "_"
 * before any decoding. Decoding tries UTF-8 and code page 936 in an order set by the UTF-8 mark
 * and the charset, and falls back to ASCII. "." and ".." are renamed last.
 */
#include "transfer/download/ZipEntryNames.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/base/utf.h"
#include "helpers/Charsets.h"

namespace {

bool isUtf8Charset(std::string_view charset) {
  // The comparison is exact, so "UTF-8" takes the code page 936 first path.
  return charset.empty() || charset == "utf-8" || charset == "utf8";
}

bool tryUtf8(std::string_view bytes, std::u16string& out) {
  std::optional<std::u16string> wide = base::tryUtf8ToWide(bytes);
  if (!wide) return false;
  out = std::move(*wide);
  return true;
}

bool tryCodePage936(std::string_view bytes, std::u16string& out) {
  gbkToWide(bytes, out);
  // An empty result counts as failure unless the input was empty too.
  return !out.empty() || bytes.empty();
}

std::u16string asciiOnly(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Each byte of 0x80 or more becomes its own "_", so a two-byte sequence gives "__".
    out.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : u'_');
  }
  return out;
}

}  // namespace

void replacePathChars(std::string& bytes) {
  std::replace_if(bytes.begin(), bytes.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
}

std::u16string decodeEntryName(std::string_view bytes, std::string_view charset, bool markedUtf8) {
  std::u16string name;
  if (markedUtf8 || isUtf8Charset(charset)) {
    if (tryUtf8(bytes, name) || tryCodePage936(bytes, name)) return name;
  } else {
    if (tryCodePage936(bytes, name) || tryUtf8(bytes, name)) return name;
  }
  return asciiOnly(bytes);
}

std::u16string safeNameLevel(std::u16string name) {
  if (name == u".") return u"_";
  if (name == u"..") return u"__";
  return name;
}

std::u16string safeLocalName(std::u16string name) {
  // Unlike replacePathChars, this works on decoded characters, since page names arrive already
  // wide.
  std::replace_if(name.begin(), name.end(), [](char16_t c) { return c == u'/' || c == u'\\' || c == u':'; }, u'_');
  return safeNameLevel(std::move(name));
}
