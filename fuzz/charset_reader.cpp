// The charset reader (mime::readCharset, and toUtf8 over it) run to the end
// of its text in every charset it reads: each label readingName maps, each
// converter name those labels give, and the fixed-width, stateful and other
// charsets mail names.
//
// Checked: the text is read from a buffer of exactly its size, and once
// more with CR LF after it, so that a sanitizer sees any read past the end
// and a sequence rejected at the end is tried both ways; text read with
// U+FFFD for what is rejected is UTF-8 and counts the rejections that text
// read keeping the rejected bytes counts, and is that text when nothing was
// rejected; in the charsets where CR and LF are always characters of their
// own (ASCII supersets without shift states), every CR and LF of the input
// comes out.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "mail/mime/CharsetReader.h"
#include "mail/mime/MimeCharset.h"

namespace {

constexpr std::string_view kOtherNames[] = {
    "UTF-8",       "utf-8",       "UTF-16",     "UTF-16LE",  "UTF-16BE",   "UTF-32",          "UTF-32LE",
    "UTF-32BE",    "UCS-2",       "UCS-2LE",    "UCS-4",     "UCS-4LE",    "ISO-2022-JP",     "ISO-2022-JP-2",
    "ISO-2022-KR", "ISO-2022-CN", "ISO-2022-CN-EXT",         "GB18030",    "HZ",              "UTF-7",
    "BIG5-HKSCS",  "EUC-TW",      "JOHAB",      "KOI8-R",    "CP1251",     "CP1255",          "CP1258",
    "TCVN",        "TIS-620",     "IBM930",     "936",       "950",        "65001",           "us-ascii"};

// Converter names in which CR and LF never belong to another character:
// no byte below 0x40 follows a lead byte, and no shift changes what they
// mean.
constexpr std::string_view kLineSafe[] = {"UTF-8",     "CP949",     "GBK",    "CP950",  "CP932",  "EUC-JP",
                                          "CP1252",    "MACINTOSH", "ISO-8859-8", "ISO-8859-6", "GB18030",
                                          "BIG5-HKSCS", "EUC-TW",   "JOHAB",  "KOI8-R", "CP1251", "CP1255",
                                          "CP1258",    "TIS-620",   "us-ascii"};

const std::vector<std::string>& names() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> list;
    for (const auto& [label, name] : mime::readingAliases()) {
      list.emplace_back(label);
      list.emplace_back(name);
    }
    for (const auto name : kOtherNames) list.emplace_back(name);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
  }();
  return all;
}

bool lineSafe(std::string_view name) {
  return std::find(std::begin(kLineSafe), std::end(kLineSafe), name) != std::end(kLineSafe);
}

std::size_t lineEnds(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
}

void readToTheEnd(std::string_view bytes, const std::string& label) {
  const auto exact = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), exact.get());
  const std::string_view text(exact.get(), bytes.size());
  const std::string name = mime::readingName(label);

  const auto replaced = mime::readCharset(text, name, mime::Rejected::Replace);
  const auto kept = mime::readCharset(text, name, mime::Rejected::Keep);
  FUZZ_CHECK(replaced.has_value() == kept.has_value());
  if (replaced) {
    FUZZ_CHECK(mime::isUtf8(replaced->text));
    FUZZ_CHECK(replaced->rejected == kept->rejected);
    if (replaced->rejected == 0) FUZZ_CHECK(replaced->text == kept->text);
    if (lineSafe(name)) FUZZ_CHECK(lineEnds(replaced->text) == lineEnds(text));
  }
  const std::string shown = mime::toUtf8(text, label);
  FUZZ_CHECK(mime::isUtf8(shown));
  if (lineSafe(name)) FUZZ_CHECK(lineEnds(shown) == lineEnds(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::FuzzInput input(data, size);
  const std::string& label = names()[input.choose(names().size())];
  const std::string_view payload = input.rest();
  if (payload.size() > 1 << 16) return 0;
  readToTheEnd(payload, label);
  readToTheEnd(std::string(payload) + "\r\n", label);
  return 0;
}
