#pragma once
// Text between the engine and the rest of the host.  The engine holds
// strings as UTF-16 units, which may include unpaired surrogates (binary
// strings are any 16-bit units); the NPAPI binding speaks WTF-8, which
// carries them.  JsString owns one engine string.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qvhost {

class JsString {
 public:
  JsString() = default;
  // Takes over a string the engine gave with a "Copy" or "Create" call.
  static JsString adopt(JSStringRef string) { return JsString(string); }
  static JsString fromWtf8(std::string_view text);
  static JsString fromUnits(std::u16string_view units);

  ~JsString() { reset(); }
  JsString(JsString&& other) noexcept : string_(other.string_) { other.string_ = nullptr; }
  JsString& operator=(JsString&& other) noexcept;
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;

  JSStringRef get() const { return string_; }
  explicit operator bool() const { return string_ != nullptr; }
  std::u16string_view units() const;
  std::string wtf8() const;

 private:
  explicit JsString(JSStringRef string) : string_(string) {}
  void reset();

  JSStringRef string_ = nullptr;
};

// A page string from WTF-8 text.
JSValueRef makeString(JSContextRef ctx, std::string_view wtf8);
JSValueRef makeString(JSContextRef ctx, std::u16string_view units);

// The WTF-8 text of a string value (other kinds as ToString gives them,
// empty when that throws).
std::string stringText(JSContextRef ctx, JSValueRef value);

// What String(value) gives, as the console prints it; never throws (a value
// whose conversion throws prints as its kind).
std::string displayText(JSContextRef ctx, JSValueRef value);

// A canonical array index ("0", "17", never "01" or "-1"), as NPAPI names
// array elements by integer identifiers.
bool isArrayIndex(std::u16string_view name, std::int32_t& index);

}  // namespace qvhost
