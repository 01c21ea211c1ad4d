#include "platform/fb/variant.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/fb/JSObject.h"
#include "platform/base/utf.h"

namespace FB {

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
  const std::string_view bv(b);
  return a.size() == bv.size() && std::equal(a.begin(), a.end(), bv.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

template <class N>
N parseWhole(const std::string& text) {
  N n{};
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
  if (first < last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last || first == last) throw bad_variant_cast("not a number: " + text);
  return n;
}

// Integer from a page number that may arrive as a double: truncated toward
// zero, refused when it is not finite or does not fit.
std::int64_t integralFromDouble(double d) {
  if (!std::isfinite(d) || d <= -9223372036854775809.0 || d >= 9223372036854775808.0)
    throw bad_variant_cast("number out of range");
  return std::int64_t(d);
}

std::string doubleToText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, end);
}

// Grown once for any array that fits in memory; a length the page made up
// still fails at its first element past memory, not here.
std::size_t reserveFor(std::uint32_t length) { return std::min<std::size_t>(length, 1u << 24); }

}  // namespace

variant::variant(JSObjectPtr o) {
  if (o) value_ = std::move(o);
  else value_ = null_type{};
}

bool variant::operator==(const variant& other) const { return value_ == other.value_; }

bool variant::toBool() const {
  switch (kind()) {
    case Kind::Empty:
    case Kind::Null: return false;
    case Kind::Bool: return std::get<bool>(value_);
    case Kind::Int32: return std::get<std::int32_t>(value_) != 0;
    case Kind::Int64: return std::get<std::int64_t>(value_) != 0;
    case Kind::UInt64: return std::get<std::uint64_t>(value_) != 0;
    case Kind::Double: return std::get<double>(value_) != 0;
    case Kind::String:
    case Kind::WString: {
      const std::string s = toString();
      for (const char* yes : {"y", "1", "yes", "true", "t"})
        if (equalsIgnoringCase(s, yes)) return true;
      return false;
    }
    default: throw bad_variant_cast("object is not a boolean");
  }
}

std::int64_t variant::toInt64() const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(value_) ? 1 : 0;
    case Kind::Int32: return std::get<std::int32_t>(value_);
    case Kind::Int64: return std::get<std::int64_t>(value_);
    case Kind::UInt64: {
      const std::uint64_t u = std::get<std::uint64_t>(value_);
      if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) throw bad_variant_cast("number out of range");
      return std::int64_t(u);
    }
    case Kind::Double: return integralFromDouble(std::get<double>(value_));
    case Kind::String:
    case Kind::WString: {
      const std::string s = toString();
      try {
        return parseWhole<std::int64_t>(s);
      } catch (const bad_variant_cast&) {
        return integralFromDouble(parseWhole<double>(s));
      }
    }
    default: throw bad_variant_cast("value is not a number");
  }
}

std::uint64_t variant::toUInt64() const {
  switch (kind()) {
    case Kind::UInt64: return std::get<std::uint64_t>(value_);
    case Kind::Double: {
      const double d = std::get<double>(value_);
      if (d >= 0 && d < 18446744073709551616.0) return std::uint64_t(d);
      throw bad_variant_cast("number out of range");
    }
    case Kind::String:
    case Kind::WString: {
      const std::string s = toString();
      if (!s.empty() && s.find('-') == std::string::npos) {
        try {
          return parseWhole<std::uint64_t>(s);
        } catch (const bad_variant_cast&) {
        }
      }
      break;
    }
    default: break;
  }
  const std::int64_t n = toInt64();
  if (n < 0) throw bad_variant_cast("negative number for an unsigned value");
  return std::uint64_t(n);
}

double variant::toDouble() const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(value_) ? 1 : 0;
    case Kind::Int32: return std::get<std::int32_t>(value_);
    case Kind::Int64: return double(std::get<std::int64_t>(value_));
    case Kind::UInt64: return double(std::get<std::uint64_t>(value_));
    case Kind::Double: return std::get<double>(value_);
    case Kind::String:
    case Kind::WString: return parseWhole<double>(toString());
    default: throw bad_variant_cast("value is not a number");
  }
}

std::string variant::toString() const {
  switch (kind()) {
    case Kind::Empty:
    case Kind::Null: return "";
    case Kind::Bool: return std::get<bool>(value_) ? "true" : "false";
    case Kind::Int32: return std::to_string(std::get<std::int32_t>(value_));
    case Kind::Int64: return std::to_string(std::get<std::int64_t>(value_));
    case Kind::UInt64: return std::to_string(std::get<std::uint64_t>(value_));
    case Kind::Double: return doubleToText(std::get<double>(value_));
    case Kind::String: return std::get<std::string>(value_);
    case Kind::WString:
      try {
        return wideToUtf8(std::get<std::u16string>(value_));
      } catch (const utf_error& e) {
        throw bad_variant_cast(e.what());
      }
    default: throw bad_variant_cast("object is not text");
  }
}

std::u16string variant::toWString() const {
  if (kind() == Kind::WString) return std::get<std::u16string>(value_);
  try {
    return utf8ToWide(toString());
  } catch (const utf_error& e) {
    throw bad_variant_cast(e.what());
  }
}

JSAPIPtr variant::toAPI() const {
  if (is_empty_or_null()) return nullptr;
  if (kind() == Kind::API) return std::get<JSAPIPtr>(value_);
  throw bad_variant_cast("value is not a scriptable object");
}

JSObjectPtr variant::toObject() const {
  if (is_empty_or_null()) return nullptr;
  if (kind() == Kind::Object) return std::get<JSObjectPtr>(value_);
  throw bad_variant_cast("value is not a page object");
}

// A page array may arrive as a page object with "length" and indexed
// members: the object and its length.
std::pair<const JSObject*, std::uint32_t> variant::pageArray() const {
  if (kind() != Kind::Object || !std::get<JSObjectPtr>(value_)) throw bad_variant_cast("value is not an array");
  const JSObject& o = *std::get<JSObjectPtr>(value_);
  if (!o.hasProperty("length")) throw bad_variant_cast("value is not an array");
  return {&o, o.getProperty("length").convert_cast<std::uint32_t>()};
}

VariantList variant::toList() const {
  if (kind() == Kind::List) return std::get<VariantList>(value_);
  const auto [o, n] = pageArray();
  VariantList list;
  list.reserve(reserveFor(n));
  for (std::uint32_t i = 0; i < n; ++i) list.push_back(o->getElement(i));
  return list;
}

ByteList variant::toBytes() const {
  ByteList bytes;
  if (kind() == Kind::List) {
    const VariantList& list = std::get<VariantList>(value_);
    bytes.reserve(list.size());
    for (const variant& v : list) bytes.push_back(v.convert_cast<std::uint8_t>());
    return bytes;
  }
  const auto [o, n] = pageArray();
  bytes.reserve(reserveFor(n));
  o->readBytes(n, bytes);
  return bytes;
}

}  // namespace FB
