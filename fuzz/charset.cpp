// The charset converter (iconv with our own HZ on either side) and the code
// page conversions built on it.
//
// Checked: a conversion fed in two pieces, each converted whole, gives what
// the text gives in one piece (a stateful charset keeps its shift state
// between calls); text that reached an injective target converts back to
// itself; the code page conversions hold up on any bytes, and UTF-8 comes
// back unchanged.

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/win/CharsetConverter.h"
#include "platform/win/CodePage.h"

namespace {

using win::CharsetConverter;
using win::ConvertStatus;

constexpr std::string_view kCharsets[] = {
    "UTF-8",       "UTF-16LE", "GB2312",    "GBK",    "GB18030", "BIG5", "HZ",  "HZ-GB-2312",
    "ISO-2022-JP", "UTF-7",    "ISO-8859-1", "SHIFT_JIS", "EUC-KR", "936", "950", "52936", "65000", "65001"};
constexpr std::string_view kSuffixes[] = {"", "//IGNORE", "//TRANSLIT", "//TRANSLIT//IGNORE"};
// Targets from which the text comes back exactly as it went in.
constexpr std::string_view kInjective[] = {"UTF-8", "UTF-16LE", "GB18030", "HZ", "HZ-GB-2312", "UTF-7",
                                           "52936", "65000", "65001"};
constexpr std::uint32_t kCodePages[] = {936, 950, 52936, 65000, 65001, 1252, 437};

struct Result {
  ConvertStatus status = ConvertStatus::Done;
  std::string text;
};

Result convertInPieces(CharsetConverter& converter, std::string_view in, std::size_t cut) {
  Result r;
  r.status = converter.convert(in.substr(0, cut), r.text);
  if (r.status == ConvertStatus::Done) r.status = converter.convert(in.substr(cut), r.text);
  converter.finish(r.text);
  return r;
}

bool isInjective(std::string_view name) {
  for (const auto& n : kInjective) {
    if (n == name) return true;
  }
  return false;
}

void converter(std::string_view from, std::string_view to, std::string_view suffix, std::string_view text,
               std::size_t cut) {
  const std::string target = std::string(to) + std::string(suffix);
  auto whole = CharsetConverter::open(target, from);
  auto pieces = CharsetConverter::open(target, from);
  if (!whole || !pieces) return;
  const Result one = convertInPieces(*whole, text, text.size());
  const Result two = convertInPieces(*pieces, text, cut);
  // Only a strict conversion promises an exact result: with "//IGNORE" or
  // "//TRANSLIT" iconv may skip or transliterate differently at a cut.
  if (!suffix.empty() || one.status != ConvertStatus::Done || two.status != ConvertStatus::Done) return;
  FUZZ_CHECK(one.text == two.text);
  if (from != "UTF-8" || !isInjective(to)) return;
  auto back = CharsetConverter::open(from, to);
  FUZZ_CHECK(back.has_value());
  const Result round = convertInPieces(*back, one.text, one.text.size());
  FUZZ_CHECK(round.status == ConvertStatus::Done && round.text == text);
}

void codePages(std::string_view bytes) {
  for (const std::uint32_t page : kCodePages) {
    const auto wide = win::multiByteToWide(page, bytes);
    if (!wide) continue;
    const auto back = win::wideToMultiByte(page, *wide);
    FUZZ_CHECK(back.has_value());
    if (page == win::kCodePageUtf8) FUZZ_CHECK(*back == bytes);
  }
}

// glibc loads a charset's module on the first open and unloads it when the
// last converter closes; held open, the modules stay and a run costs
// microseconds instead of a load and unload of each module.
void keepModulesLoaded() {
  static const auto held = [] {
    std::vector<std::string> names(std::begin(kCharsets), std::end(kCharsets));
    for (const std::uint32_t page : kCodePages) names.push_back(win::codePageCharset(page));
    std::vector<CharsetConverter> converters;
    for (const auto& name : names) {
      if (auto to = CharsetConverter::open("UTF-8", name)) converters.push_back(std::move(*to));
      if (auto from = CharsetConverter::open(name, "UTF-16LE")) converters.push_back(std::move(*from));
    }
    return converters;
  }();
  (void)held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keepModulesLoaded();
  qvfuzz::FuzzInput input(data, size);
  const std::string_view from = kCharsets[input.choose(std::size(kCharsets))];
  const std::string_view to = kCharsets[input.choose(std::size(kCharsets))];
  const std::string_view suffix = kSuffixes[input.choose(std::size(kSuffixes))];
  const std::uint8_t cutByte = input.byte();
  const std::string_view text = input.rest();
  converter(from, to, suffix, text, qvfuzz::splitPoint(text, cutByte));
  // The HZ decoder on its own, whatever the first choice was.
  converter("HZ", "UTF-8", suffix, text, qvfuzz::splitPoint(text, cutByte));
  codePages(text);
  return 0;
}
