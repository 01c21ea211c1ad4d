#pragma once
// FB::variant: the value of every argument, result and property that crosses
// between page script and the plug-in.
//
// convert_cast<T> follows the page's rules: the Boolean value rule (true,
// a non-zero number, or "y", "1", "yes", "true", "t" in any letter case),
// numbers from numbers or decimal text (the decimal forms the page's
// Number() reads, nothing else), text from text or numbers.  Integers are
// truncated toward zero and then checked against their range.  A
// conversion that cannot be made throws bad_variant_cast, which the
// scripting layer turns into a script error before the member runs.

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace FB {

class JSAPI;
class JSObject;
class variant;
using JSAPIPtr = std::shared_ptr<JSAPI>;
using JSObjectPtr = std::shared_ptr<JSObject>;
using VariantList = std::vector<variant>;
// A page list of byte values (0 to 255), as the plug-in feeds bytes to a
// checksum: read from the page straight into bytes.
using ByteList = std::vector<std::uint8_t>;

// The page's null, as opposed to an empty (undefined) variant.
struct null_type {
  bool operator==(const null_type&) const = default;
};

class bad_variant_cast : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class variant {
 public:
  enum class Kind { Empty, Null, Bool, Int32, Int64, UInt64, Double, String, WString, API, Object, List };

  variant() = default;
  variant(null_type) : value_(null_type{}) {}
  variant(bool b) : value_(b) {}
  template <std::integral I>
  variant(I i) requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, char16_t>)
      : value_(fromIntegral(i)) {}
  variant(double d) : value_(d) {}
  variant(float f) : value_(double(f)) {}
  variant(const char* s) : value_(std::string(s)) {}
  variant(std::string s) : value_(std::move(s)) {}
  variant(const char16_t* s) : value_(std::u16string(s)) {}
  variant(std::u16string s) : value_(std::move(s)) {}
  variant(VariantList l) : value_(std::move(l)) {}
  variant(JSObjectPtr o);
  // A null object reaches the page as null.
  template <std::derived_from<JSAPI> T>
  variant(std::shared_ptr<T> api) : variant(JSAPIPtr(std::move(api)), 0) {}

  Kind kind() const { return Kind(value_.index()); }
  bool empty() const { return kind() == Kind::Empty; }
  bool is_null() const { return kind() == Kind::Null; }
  // True for the empty variant and the page's null alike.
  bool is_empty_or_null() const { return empty() || is_null(); }

  template <class T>
  T convert_cast() const {
    return Converter<T>::convert(*this);
  }

  // One element of a byte list: a whole number from 0 to 255, or decimal
  // text of one.  Fractions, booleans and everything else are refused, so
  // that a list that is not what the page meant is never fed as bytes.
  std::uint8_t toByte() const;

  bool operator==(const variant& other) const;

 private:
  using Storage = std::variant<std::monostate, null_type, bool, std::int32_t, std::int64_t, std::uint64_t,
                               double, std::string, std::u16string, JSAPIPtr, JSObjectPtr, VariantList>;

  variant(JSAPIPtr api, int) {
    if (api) value_ = std::move(api);
    else value_ = null_type{};
  }

  template <std::integral I>
  static Storage fromIntegral(I i) {
    if constexpr (std::is_signed_v<I>) {
      if constexpr (sizeof(I) <= 4) return std::int32_t(i);
      else return std::int64_t(i);
    } else {
      if constexpr (sizeof(I) < 4) return std::int32_t(i);
      else if constexpr (sizeof(I) == 4) return std::int64_t(i);
      else return std::uint64_t(i);
    }
  }

  bool toBool() const;
  std::int64_t toInt64() const;
  std::uint64_t toUInt64() const;
  double toDouble() const;
  std::string toString() const;
  std::u16string toWString() const;
  JSAPIPtr toAPI() const;
  JSObjectPtr toObject() const;
  VariantList toList() const;
  ByteList toBytes() const;
  std::pair<const JSObject*, std::uint32_t> pageArray() const;

  template <class T, class = void>
  struct Converter;

  Storage value_;
};

template <>
struct variant::Converter<variant> {
  static variant convert(const variant& v) { return v; }
};
template <>
struct variant::Converter<bool> {
  static bool convert(const variant& v) { return v.toBool(); }
};
template <std::integral I>
struct variant::Converter<I, std::enable_if_t<!std::is_same_v<I, bool>>> {
  static I convert(const variant& v) {
    if constexpr (std::is_signed_v<I>) {
      const std::int64_t n = v.toInt64();
      if (n < std::int64_t(std::numeric_limits<I>::min()) || n > std::int64_t(std::numeric_limits<I>::max()))
        throw bad_variant_cast("number out of range");
      return I(n);
    } else {
      const std::uint64_t n = v.toUInt64();
      if (n > std::uint64_t(std::numeric_limits<I>::max())) throw bad_variant_cast("number out of range");
      return I(n);
    }
  }
};
template <>
struct variant::Converter<double> {
  static double convert(const variant& v) { return v.toDouble(); }
};
template <>
struct variant::Converter<std::string> {
  static std::string convert(const variant& v) { return v.toString(); }
};
template <>
struct variant::Converter<std::u16string> {
  static std::u16string convert(const variant& v) { return v.toWString(); }
};
template <>
struct variant::Converter<JSAPIPtr> {
  static JSAPIPtr convert(const variant& v) { return v.toAPI(); }
};
template <>
struct variant::Converter<JSObjectPtr> {
  static JSObjectPtr convert(const variant& v) { return v.toObject(); }
};
template <>
struct variant::Converter<VariantList> {
  static VariantList convert(const variant& v) { return v.toList(); }
};
template <>
struct variant::Converter<ByteList> {
  static ByteList convert(const variant& v) { return v.toBytes(); }
};
// An optional argument: missing, undefined or null gives no value.
template <class T>
struct variant::Converter<std::optional<T>> {
  static std::optional<T> convert(const variant& v) {
    if (v.is_empty_or_null()) return std::nullopt;
    return v.convert_cast<T>();
  }
};

}  // namespace FB
