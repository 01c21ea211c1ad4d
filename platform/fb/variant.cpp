/*
 * Converts a variant into each plug-in type, following the page's own rules where they differ from
 * C++ ones. Each toX switches on the held kind. Text is parsed through DecimalText, which accepts
 * only what the page's Number() reads as decimal. Doubles become integers through the truncating,
 * range-checked helpers. Lists come either from a held VariantList or from a page object with a
 * length, read element by element.
 */
#include "platform/fb/variant.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/fb/JSObject.h"
#include "platform/base/AsciiText.h"
#include "platform/base/utf.h"

namespace FB {

namespace {

// Integers from a page number that may arrive as a double: truncated
// toward zero, then refused when they do not fit (so -0.5 gives 0 for
// signed and unsigned alike), or when the number is not finite.
std::int64_t integralFromDouble(double d) {
  // A magnitude at or beyond 2^63 throws, as do NaN and the infinities: 1e19 throws.
  if (!std::isfinite(d) || d <= -9223372036854775809.0 || d >= 9223372036854775808.0)
    throw bad_variant_cast("number out of range");
  // Truncates toward zero: 3.9 gives 3, and -3.9 gives -3.
  return std::int64_t(d);
}

std::uint64_t unsignedFromDouble(double d) {
  if (!std::isfinite(d) || d >= 18446744073709551616.0) throw bad_variant_cast("number out of range");
  if (d <= -1) throw bad_variant_cast("negative number for an unsigned value");
  // Anything above -1 and not positive truncates to 0, so -0.5 and -0.0 give 0, while 2^64 and
  // above throw.
  return d <= 0 ? 0 : std::uint64_t(d);
}

// The page's blanks that Number() skips around a number, besides the ASCII
// ones: no-break space, the byte-order mark, the other space separators and
// the line and paragraph separators, as UTF-8.
constexpr std::string_view kWideBlanks[] = {
    "\xC2\xA0",     "\xEF\xBB\xBF", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

std::string_view trimBlanks(std::string_view s) {
  // Repeats until a pass trims nothing, so ASCII and wide blanks mixed in any order are all peeled
  // from both ends.
  for (bool trimmed = true; trimmed && !s.empty();) {
    trimmed = false;
    if (base::isAsciiSpace(s.front())) {
      s.remove_prefix(1);
      trimmed = true;
    } else if (base::isAsciiSpace(s.back())) {
      s.remove_suffix(1);
      trimmed = true;
    }
    for (const std::string_view blank : kWideBlanks) {
      if (s.starts_with(blank)) {
        s.remove_prefix(blank.size());
        trimmed = true;
      } else if (s.ends_with(blank)) {
        s.remove_suffix(blank.size());
        trimmed = true;
      }
    }
  }
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the length of the run of digits starting at i, which is 0 at the end of s.
std::size_t digitsAt(std::string_view s, std::size_t i) {
  std::size_t n = 0;
  while (i + n < s.size() && isDigit(s[i + n])) ++n;
  return n;
}

// Decimal text as the page's Number() reads it: blanks around it, one
// optional sign, then digits with an optional fraction and exponent, or
// "Infinity".  Everything else Number() takes (hexadecimal, binary and
// octal forms, blank text as 0) and everything it refuses ("inf", "nan", a
// second sign) is no number here.
struct DecimalText {
  bool negative = false;
  bool infinite = false;
  bool whole = false;        // digits only: read exactly, not through a double
  std::string unsignedPart;  // without the sign or the blanks

  static std::optional<DecimalText> read(std::string_view text) {
    std::string_view s = trimBlanks(text);
    DecimalText d;
    // At most one sign is taken: in "+-1" the second sign is not a digit, so the read fails.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
      d.negative = s[0] == '-';
      s.remove_prefix(1);
    }
    d.unsignedPart = s;
    // Only this exact spelling counts, and "-Infinity" is read as negative and infinite.
    if (s == "Infinity") {
      d.infinite = true;
      return d;
    }
    std::size_t i = digitsAt(s, 0);
    std::size_t mantissa = i;
    // Whole means digits only: "42" is whole, while "42.0" and "4e2" are not and go through a
    // double.
    d.whole = i == s.size() && i > 0;
    // Digits may stand on only one side of the point, so ".5" and "5." both have a mantissa.
    if (i < s.size() && s[i] == '.') {
      const std::size_t fraction = digitsAt(s, i + 1);
      mantissa += fraction;
      i += 1 + fraction;
    }
    // Rejects text with no digit before the exponent, such as "", "." and "e5". Blank text trims
    // to "" and fails here, unlike Number().
    if (mantissa == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      const std::size_t exponent = digitsAt(s, i);
      // "1e" and "1e+" have no exponent digits.
      if (exponent == 0) return std::nullopt;
      i += exponent;
    }
    // Any trailing text, as in "12px", refuses the whole string.
    if (i != s.size()) return std::nullopt;
    return d;
  }

  double value() const {
    if (infinite) return negative ? -HUGE_VAL : HUGE_VAL;
    double d = 0;
    const auto [end, ec] = std::from_chars(unsignedPart.data(), unsignedPart.data() + unsignedPart.size(), d);
    // Beyond a double's range Number() gives Infinity, below it 0.
    if (ec == std::errc::result_out_of_range) d = overflows() ? HUGE_VAL : 0;
    return negative ? -d : d;
  }

  // The magnitude of a whole number, exactly; nullopt past 64 bits.
  std::optional<std::uint64_t> magnitude() const {
    std::uint64_t n = 0;
    // Meant for whole text only; "18446744073709551616" (2^64) does not fit and gives nullopt.
    const auto [end, ec] = std::from_chars(unsignedPart.data(), unsignedPart.data() + unsignedPart.size(), n);
    if (ec != std::errc()) return std::nullopt;
    return n;
  }

 private:
  // Whether a number out of a double's range is too large rather than too
  // small: its first significant digit stands at 10^0 or above.
  bool overflows() const {
    const std::string_view s(unsignedPart);
    const std::size_t mark = s.find_first_of("eE");
    const std::string_view mantissa = s.substr(0, mark);
    long exponent = 0;
    if (mark != std::string_view::npos) {
      std::string_view e = s.substr(mark + 1);
      const bool down = !e.empty() && e[0] == '-';
      if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
      // A longer exponent saturates; either way far outside a double.
      const auto [end, ec] = std::from_chars(e.data(), e.data() + e.size(), exponent);
      // Exponents with too many digits for a long saturate to 100000, then take their sign.
      if (ec != std::errc()) exponent = 100000;
      if (down) exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    // A mantissa of zeros only, as in "0.0e999", is treated as not overflowing.
    if (first == std::string_view::npos) return false;
    // Finds the power of ten of the first significant digit: "123.4" has 2 and "0.00012" has -4.
    // Adding the exponent, "0.00012e-400" gives -404 and so underflows.
    const long position = first < point ? long(point - first) - 1 : -long(first - point);
    return position + exponent >= 0;
  }
};

DecimalText readNumberText(const std::string& text) {
  const auto d = DecimalText::read(text);
  if (!d) throw bad_variant_cast("not a number: " + text);
  return *d;
}

std::string doubleToText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  // Writes the shortest text that reads back as the same double, so 0.1 gives "0.1".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, end);
}

// Grown once for any array that fits in memory; a length the page made up
// still fails at its first element past memory, not here.
std::size_t reserveFor(std::uint32_t length) { return std::min<std::size_t>(length, 1u << 24); }

}  // namespace

variant::variant(JSObjectPtr o) {
  // A null pointer is held as null_type, so kind() reports Null rather than an Object with no
  // target.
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
      // Only these, in any case, are true; "0", "false", "" and every other text give false.
      for (const char* yes : {"y", "1", "yes", "true", "t"})
        if (base::equalsNoCase(s, yes)) return true;
      return false;
    }
    // Kinds not listed, such as objects and lists, throw.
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
      // Values above 2^63 - 1 cannot be signed and throw.
      if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) throw bad_variant_cast("number out of range");
      return std::int64_t(u);
    }
    case Kind::Double: return integralFromDouble(std::get<double>(value_));
    case Kind::String:
    case Kind::WString: {
      const DecimalText d = readNumberText(toString());
      // Non-whole text goes through a double: "1.9" gives 1, and "1e3" gives 1000.
      if (!d.whole) return integralFromDouble(d.value());
      const auto n = d.magnitude();
      // One more is allowed when negative, so "-9223372036854775808" gives n = 2^63 and the
      // unsigned negation wraps to INT64_MIN.
      const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (d.negative ? 1 : 0);
      if (!n || *n > limit) throw bad_variant_cast("number out of range");
      return d.negative ? std::int64_t(0 - *n) : std::int64_t(*n);
    }
    // Empty, null and objects throw rather than reading as 0.
    default: throw bad_variant_cast("value is not a number");
  }
}

std::uint64_t variant::toUInt64() const {
  switch (kind()) {
    case Kind::UInt64: return std::get<std::uint64_t>(value_);
    case Kind::Double: return unsignedFromDouble(std::get<double>(value_));
    case Kind::String:
    case Kind::WString: {
      const DecimalText d = readNumberText(toString());
      if (!d.whole) return unsignedFromDouble(d.value());
      const auto n = d.magnitude();
      if (!n) throw bad_variant_cast("number out of range");
      // "-0" is accepted as 0.
      if (d.negative && *n != 0) throw bad_variant_cast("negative number for an unsigned value");
      return *n;
    }
    default: break;
  }
  // Bool, Int32 and Int64 arrive here; other kinds throw from toInt64.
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
    // Unreadable text such as "abc" throws instead of giving NaN.
    case Kind::WString: return readNumberText(toString()).value();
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
    case Kind::WString: {
      try {
        return base::wideToUtf8(std::get<std::u16string>(value_));
      } catch (const base::utf_error& e) {
        // A wide string that the UTF-8 conversion refuses surfaces as bad_variant_cast, the error
        // every conversion here throws.
        throw bad_variant_cast(e.what());
      }
    }
    default: throw bad_variant_cast("object is not text");
  }
}

std::u16string variant::toWString() const {
  if (kind() == Kind::WString) return std::get<std::u16string>(value_);
  try {
    return base::utf8ToWide(toString());
  } catch (const base::utf_error& e) {
    throw bad_variant_cast(e.what());
  }
}

JSAPIPtr variant::toAPI() const {
  // Empty and null give a null pointer instead of throwing; other kinds throw.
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
  // Any object with a length property counts, and its length must convert to a 32-bit count.
  if (!o.hasProperty("length")) throw bad_variant_cast("value is not an array");
  return {&o, o.getProperty("length").convert_cast<std::uint32_t>()};
}

VariantList variant::toList() const {
  if (kind() == Kind::List) return std::get<VariantList>(value_);
  const auto [o, n] = pageArray();
  VariantList list;
  list.reserve(reserveFor(n));
  // Each element is fetched from the page object one index at a time.
  for (std::uint32_t i = 0; i < n; ++i) list.push_back(o->getElement(i));
  return list;
}

std::uint8_t variant::toByte() const {
  // Uses the value's text for the message, and a value with no text is shown as "an object".
  const auto refuse = [this]() -> std::uint8_t {
    std::string shown;
    try {
      shown = toString();
    } catch (const bad_variant_cast&) {
      shown = "an object";
    }
    throw bad_variant_cast("not a byte value: " + shown);
  };
  double d = 0;
  switch (kind()) {
    case Kind::Int32:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Double:
      d = toDouble();
      break;
    case Kind::String:
    case Kind::WString: {
      // Text is read as the page's decimal numbers, so "0x10" and blank text are refused.
      const auto text = DecimalText::read(toString());
      if (!text) return refuse();
      d = text->value();
      break;
    }
    // Bool, empty, null and objects are not bytes.
    default: return refuse();
  }
  // Only whole numbers from 0 to 255 pass: 255.0 is accepted, while 255.5, 256, -1 and NaN (which
  // fails both comparisons) are refused.
  if (!(d >= 0 && d <= 255) || std::trunc(d) != d) return refuse();
  return std::uint8_t(d);
}

ByteList variant::toBytes() const {
  ByteList bytes;
  if (kind() == Kind::List) {
    const VariantList& list = std::get<VariantList>(value_);
    bytes.reserve(list.size());
    // Each list element must be a byte, and the first one that is not throws.
    for (const variant& v : list) bytes.push_back(v.toByte());
    return bytes;
  }
  const auto [o, n] = pageArray();
  bytes.reserve(reserveFor(n));
  // Page arrays are read through readBytes, with the length taken from the page.
  o->readBytes(n, bytes);
  return bytes;
}

}  // namespace FB
