// Values a page hands over as text: numbers read from text (the plug-in's
// argument conversions) and the page host's browser coders (Base64, UTF-8).
//
// Checked: a conversion fails only with the conversion error; signed and
// unsigned integers agree where both can hold the value, and every integer
// read is also a number; a byte is a number from 0 to 255.  Bytes go through
// btoa and atob unchanged; UTF-8 decoded in two pieces (the unfinished end
// of the first handed on) gives what it gives in one; well-formed UTF-8
// comes back from the encoder byte for byte.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "host/script/WebText.h"
#include "platform/fb/variant.h"

namespace {

using namespace qvhost::webtext;

template <class T, class F>
std::optional<T> attempt(F&& convert) {
  try {
    return convert();
  } catch (const FB::bad_variant_cast&) {
    return std::nullopt;
  }
}

void checkNumberText(std::string_view text) {
  const FB::variant v{std::string(text)};
  const auto asInt = attempt<std::int64_t>([&] { return v.convert_cast<std::int64_t>(); });
  const auto asUnsigned = attempt<std::uint64_t>([&] { return v.convert_cast<std::uint64_t>(); });
  const auto asDouble = attempt<double>([&] { return v.convert_cast<double>(); });
  const auto asByte = attempt<std::uint8_t>([&] { return v.toByte(); });
  if (asInt && *asInt >= 0) FUZZ_CHECK(asUnsigned && *asUnsigned == std::uint64_t(*asInt));
  if (asUnsigned && *asUnsigned <= std::uint64_t(INT64_MAX)) FUZZ_CHECK(asInt && std::uint64_t(*asInt) == *asUnsigned);
  if (asInt || asUnsigned) FUZZ_CHECK(asDouble.has_value());
  if (asByte) FUZZ_CHECK(asUnsigned && *asUnsigned == *asByte && asDouble && *asDouble == *asByte);
}

std::u16string unitsOf(std::string_view bytes) {
  std::u16string units;
  for (const char c : bytes) units.push_back(static_cast<unsigned char>(c));
  return units;
}

std::span<const std::uint8_t> spanOf(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void checkBase64(std::string_view bytes) {
  const std::u16string binary = unitsOf(bytes);
  const auto encoded = encodeBase64(binary);
  FUZZ_CHECK(encoded && encoded->size() == (bytes.size() + 2) / 3 * 4);
  FUZZ_CHECK(decodeBase64(*encoded) == binary);
  decodeBase64(binary);  // any text: an answer or a refusal, never a crash
}

void checkUtf8(std::string_view bytes, std::size_t cut) {
  const auto whole = decodeUtf8(spanOf(bytes), false, false);
  FUZZ_CHECK(whole && whole->pending == 0);
  const auto first = decodeUtf8(spanOf(bytes.substr(0, cut)), false, true);
  FUZZ_CHECK(first && first->pending <= 3 && first->pending <= cut);
  const std::string rest = std::string(bytes.substr(cut - first->pending));
  const auto second = decodeUtf8(spanOf(rest), false, false);
  FUZZ_CHECK(second && first->text + second->text == whole->text);

  const auto strict = decodeUtf8(spanOf(bytes), true, false);
  if (!strict) return;
  FUZZ_CHECK(strict->text == whole->text);
  std::string back(utf8Length(strict->text), '\0');
  const EncodedInto done = encodeUtf8Into(
      strict->text, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(back.data()), back.size()));
  FUZZ_CHECK(done.read == strict->text.size() && done.written == bytes.size() && back == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::FuzzInput input(data, size);
  const std::uint8_t split = input.byte();
  const std::string_view payload = input.rest();
  checkNumberText(payload);
  checkBase64(payload);
  checkUtf8(payload, qvfuzz::splitPoint(payload, split));
  return 0;
}
