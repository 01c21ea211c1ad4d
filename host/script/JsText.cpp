/*
 * Converts between engine strings and the host's text, with WTF-8 std::string on one side and
 * UTF-16 units on the other. JsString holds one engine string reference and releases it on reset
 * or reassignment. makeString and stringText are the one-call paths in each direction.
 */
#include "host/script/JsText.h"

#include <cstdint>

#include "platform/fb/npapi/Wtf8.h"

namespace qvhost {

namespace {

// The engine's characters are 16-bit units, as char16_t is.
static_assert(sizeof(JSChar) == sizeof(char16_t));

const JSChar* engineUnits(std::u16string_view units) { return reinterpret_cast<const JSChar*>(units.data()); }

}  // namespace

// WTF-8 keeps lone surrogates, so a page string goes out through wtf8() and comes back through
// here unchanged.
JsString JsString::fromWtf8(std::string_view text) { return fromUnits(FB::Npapi::wtf8ToWide(text)); }

JsString JsString::fromUnits(std::u16string_view units) {
  return JsString(JSStringCreateWithCharacters(engineUnits(units), units.size()));
}

JsString& JsString::operator=(JsString&& other) noexcept {
  // Without the self-check, reset would release the very string about to be kept.
  if (this != &other) {
    reset();
    string_ = other.string_;
    other.string_ = nullptr;
  }
  return *this;
}

void JsString::reset() {
  if (string_) JSStringRelease(string_);
  string_ = nullptr;
}

std::u16string_view JsString::units() const {
  // The view borrows the engine's buffer and is valid only while this JsString holds the string.
  if (!string_) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string_)),
                             JSStringGetLength(string_));
}

std::string JsString::wtf8() const { return FB::Npapi::wideToWtf8(units()); }

JSValueRef makeString(JSContextRef ctx, std::string_view wtf8) {
  const JsString text = JsString::fromWtf8(wtf8);
  return JSValueMakeString(ctx, text.get());
}

JSValueRef makeString(JSContextRef ctx, std::u16string_view units) {
  const JsString text = JsString::fromUnits(units);
  return JSValueMakeString(ctx, text.get());
}

std::string stringText(JSContextRef ctx, JSValueRef value) {
  return JsString::adopt(JSValueToStringCopy(ctx, value, nullptr)).wtf8();
}

std::string displayText(JSContextRef ctx, JSValueRef value) {
  // Symbols refuse conversion to text, so they are named here before any conversion is tried.
  if (JSValueIsSymbol(ctx, value)) return "Symbol()";
  JSValueRef exception = nullptr;
  const JsString text = JsString::adopt(JSValueToStringCopy(ctx, value, &exception));
  if (exception || !text) return JSValueIsObject(ctx, value) ? "[object]" : "[value]";
  return text.wtf8();
}

bool isArrayIndex(std::u16string_view name, std::int32_t& index) {
  // Only canonical decimals pass: "0" and "42" do, "007" and "" do not. At most ten digits are
  // read, summed in 64 bits, so "9999999999" cannot overflow before the INT32_MAX check refuses
  // it.
  if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == u'0')) return false;
  std::int64_t value = 0;
  for (const char16_t c : name) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  if (value > INT32_MAX) return false;
  index = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace qvhost
