#include "platform/fb/variant.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

using FB::variant;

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
    SCOPED_TRACE(c.v.convert_cast<std::string>());
    EXPECT_EQ(c.v.convert_cast<bool>(), c.expected);
  }
}

TEST(VariantNumber, ConvertsNumbersAndDecimalText) {
  EXPECT_EQ(variant(42).convert_cast<int>(), 42);
  EXPECT_EQ(variant(3.9).convert_cast<int>(), 3);
  EXPECT_EQ(variant(-3.9).convert_cast<int>(), -3);
  EXPECT_EQ(variant("  123 ").convert_cast<std::int64_t>(), 123);
  EXPECT_EQ(variant("-17").convert_cast<int>(), -17);
  EXPECT_EQ(variant("18446744073709551615").convert_cast<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(variant(std::uint64_t(1) << 40).convert_cast<std::uint64_t>(), std::uint64_t(1) << 40);
  EXPECT_EQ(variant(true).convert_cast<int>(), 1);
  EXPECT_DOUBLE_EQ(variant("2.5").convert_cast<double>(), 2.5);
}

TEST(VariantNumber, RefusesWhatIsNoNumber) {
  for (const variant& v : {variant("12abc"), variant(""), variant("abc"), variant(), variant(-1),
                           variant(FB::VariantList{})}) {
    EXPECT_THROW(v.convert_cast<std::uint32_t>(), FB::bad_variant_cast);
  }
  EXPECT_THROW(variant(std::int64_t(1) << 40).convert_cast<std::int32_t>(), FB::bad_variant_cast);
  EXPECT_THROW(variant(1e300).convert_cast<std::int64_t>(), FB::bad_variant_cast);
}

TEST(VariantText, ConvertsBetweenNarrowWideAndNumbers) {
  EXPECT_EQ(variant(u"\u4e2d").convert_cast<std::string>(), "\xE4\xB8\xAD");
  EXPECT_EQ(variant("\xE4\xB8\xAD").convert_cast<std::u16string>(), u"\u4e2d");
  EXPECT_EQ(variant(12).convert_cast<std::string>(), "12");
  EXPECT_EQ(variant(0.1).convert_cast<std::string>(), "0.1");
  EXPECT_EQ(variant(true).convert_cast<std::string>(), "true");
  EXPECT_THROW(variant("\xFF").convert_cast<std::u16string>(), FB::bad_variant_cast);
}

// Byte lists come from plug-in lists and from page arrays (objects with a
// length and indexed members); every element must be a byte value.
TEST(VariantBytes, ListsAndPageArraysOfByteValues) {
  EXPECT_EQ(variant(FB::VariantList{0, "7", 255.0}).convert_cast<FB::ByteList>(), (FB::ByteList{0, 7, 255}));
  const auto host = FB::testing::TestBrowserHost::create();
  const auto array = FB::testing::PageObject::create(host);
  array->set("length", 3).set("0", 97).set("1", "98").set("2", 99);
  EXPECT_EQ(variant(FB::JSObjectPtr(array)).convert_cast<FB::ByteList>(), (FB::ByteList{97, 98, 99}));
  EXPECT_EQ(variant(FB::JSObjectPtr(array)).convert_cast<FB::VariantList>().size(), 3u);

  const auto short_ = FB::testing::PageObject::create(host);
  short_->set("length", 2).set("0", 1);
  const auto noLength = FB::testing::PageObject::create(host);
  for (const variant& v : {variant(FB::VariantList{1, 256}), variant(FB::VariantList{-1}), variant(FB::VariantList{"x"}),
                           variant(FB::JSObjectPtr(short_)), variant(FB::JSObjectPtr(noLength)), variant(3)}) {
    EXPECT_THROW(v.convert_cast<FB::ByteList>(), FB::bad_variant_cast);
  }
}

TEST(VariantOptional, EmptyAndNullGiveNoValue) {
  EXPECT_FALSE(variant().convert_cast<std::optional<int>>());
  EXPECT_FALSE(variant(FB::null_type{}).convert_cast<std::optional<int>>());
  EXPECT_EQ(variant(5).convert_cast<std::optional<int>>(), 5);
}

}  // namespace
