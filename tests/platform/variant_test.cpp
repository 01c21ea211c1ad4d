/*
 * Pins down how FB::variant's convert_cast and toByte turn one kind of value into another.
 * Booleans follow a text rule; integers and doubles come from numbers or decimal text; strings
 * convert between UTF-8 and UTF-16; byte lists come from plug-in lists or page array objects;
 * optionals come from empty or null. Each refusal checked here surfaces as FB::bad_variant_cast.
 * Most tests walk a table in a loop, with SCOPED_TRACE naming the failing row.
 */
#include "platform/fb/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

using FB::variant;

// Text is true for y, yes, t and true in any letter case and for "1". "2", "truee" and empty text
// are false, so text is matched as a word, not read as a number. Numbers are true when nonzero,
// including -1.5, and empty or null is false.
TEST(VariantBool, FollowsTheBooleanValueRule) {
  const struct {
    variant v;
    bool expected;
  } cases[] = {
      {true, true},   {false, false}, {0, false},          {7, true},          {-1.5, true},
      {0.0, false},   {"y", true},    {"Y", true},         {"1", true},        {"yes", true},
      {"YeS", true},  {"true", true}, {"TRUE", true},      {"t", true},        {"T", true},
      {"no", false},  {"0", false},   {"2", false},        {"", false},        {"truee", false},
      {u"Yes", true}, {variant(), false}, {variant(FB::null_type{}), false},
  };
  for (const auto& c : cases) {
    // The trace converts every case to a string, so that conversion must also work for empty and
    // null variants.
    SCOPED_TRACE(c.v.convert_cast<std::string>());
    EXPECT_EQ(c.v.convert_cast<bool>(), c.expected);
  }
}

TEST(VariantNumber, ConvertsNumbersAndDecimalText) {
  EXPECT_EQ(variant(42).convert_cast<int>(), 42);
  // Doubles truncate toward zero: 3.9 gives 3 and -3.9 gives -3.
  EXPECT_EQ(variant(3.9).convert_cast<int>(), 3);
  EXPECT_EQ(variant(-3.9).convert_cast<int>(), -3);
  // Blanks around the digits are ignored.
  EXPECT_EQ(variant("  123 ").convert_cast<std::int64_t>(), 123);
  EXPECT_EQ(variant("-17").convert_cast<int>(), -17);
  // The largest uint64 value must come back exact when read from text.
  EXPECT_EQ(variant("18446744073709551615").convert_cast<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(variant(std::uint64_t(1) << 40).convert_cast<std::uint64_t>(), std::uint64_t(1) << 40);
  // true gives 1 as an int, though toByte refuses booleans further down.
  EXPECT_EQ(variant(true).convert_cast<int>(), 1);
  EXPECT_DOUBLE_EQ(variant("2.5").convert_cast<double>(), 2.5);
}

TEST(VariantNumber, RefusesWhatIsNoNumber) {
  // Each of these fails as uint32: trailing letters, empty or letter-only text, an empty variant,
  // a negative number and a list.
  for (const variant& v : {variant("12abc"), variant(""), variant("abc"), variant(), variant(-1),
                           variant(FB::VariantList{})}) {
    EXPECT_THROW(v.convert_cast<std::uint32_t>(), FB::bad_variant_cast);
  }
  // 2^40 fits int64 but not int32, and 1e300 fits no int64; out-of-range values throw instead of
  // wrapping or clamping.
  EXPECT_THROW(variant(std::int64_t(1) << 40).convert_cast<std::int32_t>(), FB::bad_variant_cast);
  EXPECT_THROW(variant(1e300).convert_cast<std::int64_t>(), FB::bad_variant_cast);
}

// Text reads as the page's Number() reads decimal text; what Number()
// refuses, and its other forms (hexadecimal, blank text), are refused.
// Integers truncate toward zero before their range is checked.
TEST(VariantNumber, ReadsDecimalTextAsThePagesNumberDoes) {
  // An empty optional in a row means that conversion must throw.
  const std::optional<std::int64_t> noInt;
  const std::optional<std::uint64_t> noUnsigned;
  const std::optional<double> noDouble;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    // "-9223372036854775808" is exactly INT64_MIN and is accepted, while "9223372036854775808" is
    // one past INT64_MAX and refused.
    std::optional<std::int64_t> asInt;
    // A negative value is refused only if it is still negative after truncation, so "-0.5" gives 0
    // but "-1" throws.
    std::optional<std::uint64_t> asUnsigned;
    // "1e400" overflows to infinity and "1e-400" underflows to 0 instead of throwing; only the
    // exact spellings "Infinity" and "-Infinity" name infinities.
    std::optional<double> asDouble;
  } cases[] = {
      {"42", 42, 42u, 42.0},
      {" \t123\n ", 123, 123u, 123.0},
      {"\xC2\xA0" "7" "\xE3\x80\x80", 7, 7u, 7.0},  // no-break and ideographic spaces
      {"+5", 5, 5u, 5.0},
      {"007", 7, 7u, 7.0},
      {"-1", -1, noUnsigned, -1.0},
      {"-0", 0, 0u, -0.0},
      {"-0.5", 0, 0u, -0.5},
      {"-0.99", 0, 0u, -0.99},
      {"2.5", 2, 2u, 2.5},
      {"1.", 1, 1u, 1.0},
      {".5", 0, 0u, 0.5},
      {"1e3", 1000, 1000u, 1000.0},
      {"1E-2", 0, 0u, 0.01},
      {"Infinity", noInt, noUnsigned, inf},
      {"-Infinity", noInt, noUnsigned, -inf},
      {"1e400", noInt, noUnsigned, inf},
      {"-1e400", noInt, noUnsigned, -inf},
      {"1e-400", 0, 0u, 0.0},
      {"18446744073709551615", noInt, 18446744073709551615ull, 18446744073709551615.0},
      {"18446744073709551616", noInt, noUnsigned, 18446744073709551616.0},
      {"-9223372036854775808", INT64_MIN, noUnsigned, -9223372036854775808.0},
      {"9223372036854775808", noInt, 9223372036854775808ull, 9223372036854775808.0},
      {"+-1", noInt, noUnsigned, noDouble},
      {"-+1", noInt, noUnsigned, noDouble},
      {"+-0.5", noInt, noUnsigned, noDouble},
      {"--1", noInt, noUnsigned, noDouble},
      {"inf", noInt, noUnsigned, noDouble},
      {"-inf", noInt, noUnsigned, noDouble},
      {"nan", noInt, noUnsigned, noDouble},
      {"NaN", noInt, noUnsigned, noDouble},
      {"infinity", noInt, noUnsigned, noDouble},
      {"0x10", noInt, noUnsigned, noDouble},
      {"1_000", noInt, noUnsigned, noDouble},
      {"1 2", noInt, noUnsigned, noDouble},
      {".", noInt, noUnsigned, noDouble},
      {"e5", noInt, noUnsigned, noDouble},
      {"1e", noInt, noUnsigned, noDouble},
      {"1e+", noInt, noUnsigned, noDouble},
      {"", noInt, noUnsigned, noDouble},
      {"  ", noInt, noUnsigned, noDouble},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const variant v(c.text);
    // Each row checks all three targets: the value where the optional holds one, otherwise a
    // throw.
    if (c.asInt) EXPECT_EQ(v.convert_cast<std::int64_t>(), *c.asInt);
    else EXPECT_THROW(v.convert_cast<std::int64_t>(), FB::bad_variant_cast);
    if (c.asUnsigned) EXPECT_EQ(v.convert_cast<std::uint64_t>(), *c.asUnsigned);
    else EXPECT_THROW(v.convert_cast<std::uint64_t>(), FB::bad_variant_cast);
    if (!c.asDouble) {
      EXPECT_THROW(v.convert_cast<double>(), FB::bad_variant_cast);
    } else {
      const double d = v.convert_cast<double>();
      EXPECT_EQ(d, *c.asDouble);
      // EXPECT_EQ counts -0.0 and 0.0 as equal, so the sign is compared on its own; "-0" must give
      // -0.0 as a double while its integers are 0.
      EXPECT_EQ(std::signbit(d), std::signbit(*c.asDouble));
    }
  }
}

// A page number with a fraction truncates the same way for signed and
// unsigned integers: -0.5 is 0 for both, -1 is negative.
TEST(VariantNumber, NegativeFractionsTruncateAlikeForSignedAndUnsigned) {
  // -0.5 truncates to 0 before the range check, so even uint32 accepts it; -1.0 stays negative and
  // NaN has no integer, so both throw.
  EXPECT_EQ(variant(-0.5).convert_cast<std::int32_t>(), 0);
  EXPECT_EQ(variant(-0.5).convert_cast<std::uint32_t>(), 0u);
  EXPECT_EQ(variant(-0.0).convert_cast<std::uint64_t>(), 0u);
  EXPECT_THROW(variant(-1.0).convert_cast<std::uint32_t>(), FB::bad_variant_cast);
  EXPECT_THROW(variant(std::nan("")).convert_cast<std::uint32_t>(), FB::bad_variant_cast);
}

TEST(VariantText, ConvertsBetweenNarrowWideAndNumbers) {
  EXPECT_EQ(variant(u"\u4e2d").convert_cast<std::string>(), "\xE4\xB8\xAD");
  EXPECT_EQ(variant("\xE4\xB8\xAD").convert_cast<std::u16string>(), u"\u4e2d");
  EXPECT_EQ(variant(12).convert_cast<std::string>(), "12");
  // 0.1 prints as "0.1", without the extra digits of its binary value.
  EXPECT_EQ(variant(0.1).convert_cast<std::string>(), "0.1");
  EXPECT_EQ(variant(true).convert_cast<std::string>(), "true");
  // Invalid UTF-8 surfaces as bad_variant_cast.
  EXPECT_THROW(variant("\xFF").convert_cast<std::u16string>(), FB::bad_variant_cast);
}

// Byte lists come from plug-in lists and from page arrays (objects with a
// length and indexed members); every element must be a byte value.
TEST(VariantBytes, ListsAndPageArraysOfByteValues) {
  // Elements may be numbers, decimal text or whole doubles: "7" and 255.0 both become bytes.
  EXPECT_EQ(variant(FB::VariantList{0, "7", 255.0}).convert_cast<FB::ByteList>(), (FB::ByteList{0, 7, 255}));
  const auto host = FB::testing::TestBrowserHost::create();
  const auto array = FB::testing::PageObject::create(host);
  // set returns the object, so calls chain. The keys are decimal indices as strings, and length
  // says how many are read.
  array->set("length", 3).set("0", 97).set("1", "98").set("2", 99);
  EXPECT_EQ(variant(FB::JSObjectPtr(array)).convert_cast<FB::ByteList>(), (FB::ByteList{97, 98, 99}));
  EXPECT_EQ(variant(FB::JSObjectPtr(array)).convert_cast<FB::VariantList>().size(), 3u);

  // short_ claims length 2 but has no index 1, and noLength has no length; both are refused, as
  // are 256, -1, non-numeric text and a bare number.
  const auto short_ = FB::testing::PageObject::create(host);
  short_->set("length", 2).set("0", 1);
  const auto noLength = FB::testing::PageObject::create(host);
  for (const variant& v : {variant(FB::VariantList{1, 256}), variant(FB::VariantList{-1}), variant(FB::VariantList{"x"}),
                           variant(FB::JSObjectPtr(short_)), variant(FB::JSObjectPtr(noLength)), variant(3)}) {
    EXPECT_THROW(v.convert_cast<FB::ByteList>(), FB::bad_variant_cast);
  }
}

// A byte is a whole number from 0 to 255: a fraction, a boolean or
// anything else is no byte, and refusing it beats feeding a guess.
TEST(VariantBytes, OnlyWholeNumbersFrom0To255AreBytes) {
  const struct {
    variant v;
    // Empty where the value must be refused. Unlike convert_cast<int>, 1.5 and -0.5 are refused
    // rather than truncated, and true is refused though it gives 1 as an int.
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {0, 0},           {255, 255},     {1.0, 1},        {-0.0, 0},       {"97", 97},     {" 1e2 ", 100},
      {"97.0", 97},     {1.5, {}},      {-0.5, {}},      {255.5, {}},     {256, {}},      {-1, {}},
      {true, {}},       {false, {}},    {"1.5", {}},     {"+-1", {}},     {"", {}},       {"true", {}},
      {std::nan(""), {}}, {std::numeric_limits<double>::infinity(), {}}, {variant(), {}},
      {variant(FB::null_type{}), {}}, {variant(FB::VariantList{1}), {}},
  };
  for (const auto& c : cases) {
    // Lists are traced by a fixed label instead of being converted to a string.
    SCOPED_TRACE(c.v.kind() == variant::Kind::List ? std::string("a list") : c.v.convert_cast<std::string>());
    if (c.byte) {
      EXPECT_EQ(c.v.toByte(), *c.byte);
      // Every accepted value must also be accepted inside a one-element list, so toByte and the
      // ByteList conversion agree.
      EXPECT_EQ(variant(FB::VariantList{c.v}).convert_cast<FB::ByteList>(), FB::ByteList{*c.byte});
    } else {
      EXPECT_THROW(c.v.toByte(), FB::bad_variant_cast);
      // A bad value after a good 7 still fails the whole list; no partial list comes back.
      EXPECT_THROW(variant(FB::VariantList{7, c.v}).convert_cast<FB::ByteList>(), FB::bad_variant_cast);
    }
  }
}

TEST(VariantOptional, EmptyAndNullGiveNoValue) {
  // Empty and null both give an empty optional instead of throwing.
  EXPECT_FALSE(variant().convert_cast<std::optional<int>>());
  EXPECT_FALSE(variant(FB::null_type{}).convert_cast<std::optional<int>>());
  EXPECT_EQ(variant(5).convert_cast<std::optional<int>>(), 5);
}

}  // namespace
