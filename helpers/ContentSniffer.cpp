#include "helpers/ContentSniffer.h"

#include <algorithm>
#include <string_view>

#include "platform/base/AsciiText.h"

namespace {

using Bytes = std::span<const unsigned char>;

bool startsWith(Bytes head, std::string_view magic, std::size_t at = 0) {
  if (head.size() < at + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, unsigned char b) { return static_cast<unsigned char>(m) == b; });
}

// A bitmap file header: "BM", then reserved bytes that are always zero; the
// two letters alone would also match ordinary text.
bool isBitmap(Bytes head) {
  if (!startsWith(head, "BM") || head.size() < 14) return false;
  return std::all_of(head.begin() + 6, head.begin() + 10, [](unsigned char b) { return b == 0; });
}

struct Signature {
  std::string_view magic;
  const char16_t* type;
};

// Types as the built-in table names them, so that both stages agree.
constexpr Signature kSignatures[] = {
    {"\xFF\xD8\xFF", u"image/jpeg"},
    {"\x89PNG\r\n\x1A\n", u"image/png"},
    {"GIF87a", u"image/gif"},
    {"GIF89a", u"image/gif"},
    {"%PDF-", u"application/pdf"},
    {"PK\x03\x04", u"application/zip"},
    {"PK\x05\x06", u"application/zip"},  // an empty archive
    {"\x1F\x8B\x08", u"application/x-gzip"},
};

const char16_t* riffType(Bytes head) {
  if (!startsWith(head, "RIFF")) return nullptr;
  if (startsWith(head, "WAVE", 8)) return u"audio/x-wav";
  if (startsWith(head, "AVI ", 8)) return u"video/x-msvideo";
  return nullptr;
}

// Leading blanks and a UTF-8 byte-order mark come before the first tag.
Bytes skipLeadingBlanks(Bytes head) {
  if (startsWith(head, "\xEF\xBB\xBF")) head = head.subspan(3);
  while (!head.empty() && base::isAsciiSpace(head.front())) head = head.subspan(1);
  return head;
}

bool startsWithTag(Bytes text, std::string_view tag) {
  if (text.size() <= tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (base::asciiLower(text[i]) != static_cast<unsigned char>(tag[i])) return false;
  }
  const unsigned char after = text[tag.size()];
  return after == '>' || base::isAsciiSpace(after);
}

bool looksLikeHtml(Bytes head) {
  static constexpr std::string_view kTags[] = {"<!doctype html", "<html", "<head", "<body",
                                               "<title", "<script", "<iframe", "<table"};
  const Bytes text = skipLeadingBlanks(head);
  return std::any_of(std::begin(kTags), std::end(kTags),
                     [&](std::string_view tag) { return startsWithTag(text, tag); });
}

// Text in any 8-bit or UTF-8 encoding: no control bytes but the usual
// layout ones (tab, line feed, form feed, carriage return, escape).
bool looksLikeText(Bytes head) {
  return std::all_of(head.begin(), head.end(), [](unsigned char b) {
    return b >= 0x20 || b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == 0x1B;
  });
}

}  // namespace

std::u16string sniffContentType(Bytes head) {
  head = head.first(std::min(head.size(), kSniffLength));
  if (head.empty()) return u"";
  for (const auto& signature : kSignatures) {
    if (startsWith(head, signature.magic)) return signature.type;
  }
  if (isBitmap(head)) return u"image/bmp";
  if (const char16_t* type = riffType(head)) return type;
  if (looksLikeHtml(head)) return u"text/html";
  if (looksLikeText(head)) return u"text/plain";
  return u"";
}
