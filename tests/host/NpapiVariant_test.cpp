// Values between the plug-in's variants and the page, through the NPAPI
// binding's conversions with the page host as the browser.

#include "platform/fb/npapi/NpapiVariant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/fb/JSObject.h"
#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiBrowserHost.h"
#include "tests/host/PageFixture.h"

namespace {

using FB::variant;
using qvhost::Browser;

// A page with the NPAPI binding wired to the page host's function table, as a loaded plug-in would
// use it.
class NpapiVariantTest : public qvhost::testing::PageFixture {
 protected:
  // The binding's function table is installed before the host is created from the instance.
  NpapiVariantTest() {
    FB::Npapi::setBrowserFuncs(Browser::functionTable());
    host_ = FB::Npapi::NpapiBrowserHost::create(browser_.npp());
  }
  // Reverse of construction: the host shuts down while the function table it calls through is
  // still installed.
  ~NpapiVariantTest() override {
    host_->shutdown();
    FB::Npapi::clearBrowserFuncs();
  }

  // The plug-in's view of a page expression.
  variant fromPage(const std::string& expression) {
    npapi::Variant v = evaluate(expression);
    variant result = FB::Npapi::toVariant(host_, v);
    // The NPAPI value from evaluate belongs to this caller and is released once converted.
    FB::Npapi::releaseVariant(v);
    return result;
  }

  // Runs `check` (a page function of one argument) on the page's view of v.
  bool checkOnPage(const variant& value, const std::string& check) {
    npapi::Variant v{};
    FB::Npapi::toNPVariant(host_, value, v);
    const bool result = PageFixture::checkOnPage(v, check);
    FB::Npapi::releaseVariant(v);
    return result;
  }

  std::shared_ptr<FB::Npapi::NpapiBrowserHost> host_;
};

TEST_F(NpapiVariantTest, PageValuesReachThePluginWithTheirKinds) {
  // 2147483648 is one past the largest int32, so it arrives as a double; a lone surrogate cannot
  // be UTF-8, so that string comes as wide text.
  const struct {
    const char* expression;
    variant::Kind kind;
  } table[] = {{"undefined", variant::Kind::Empty}, {"null", variant::Kind::Null},
               {"true", variant::Kind::Bool},       {"-7", variant::Kind::Int32},
               {"2147483648", variant::Kind::Double}, {"0.5", variant::Kind::Double},
               {"'caf\\u00e9'", variant::Kind::String}, {"'\\ud800x'", variant::Kind::WString},
               {"[1, 2]", variant::Kind::Object},   {"({a: 1})", variant::Kind::Object}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.expression);
    EXPECT_EQ(fromPage(row.expression).kind(), row.kind);
  }
}

TEST_F(NpapiVariantTest, TextKeepsNonAsciiAndLoneSurrogates) {
  EXPECT_EQ(fromPage("'\\u00e4\\u20ac\\ud83d\\ude00'").convert_cast<std::string>(), "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Only UTF-16 can hold a lone surrogate: the plug-in gets wide text.
  EXPECT_EQ(fromPage("'a\\udfff\\ud800'").convert_cast<std::u16string>(), std::u16string(u"a\xDFFF\xD800"));

  // The reverse direction: UTF-8 and wide text, lone surrogate included, reach the page as the
  // same strings.
  EXPECT_TRUE(checkOnPage(variant(std::string("\xC3\xA4\xE2\x82\xAC")), "function (x) { return x === '\\u00e4\\u20ac'; }"));
  EXPECT_TRUE(checkOnPage(variant(std::u16string(u"x\xD800")), "function (x) { return x === 'x\\ud800'; }"));
}

TEST_F(NpapiVariantTest, NumbersReachThePageAsNumbers) {
  EXPECT_TRUE(checkOnPage(variant(std::int32_t(-5)), "function (x) { return x === -5; }"));
  // 2^40 = 1099511627776 fits a double exactly, so a 64-bit integer reaches the page as a plain
  // number.
  EXPECT_TRUE(checkOnPage(variant(std::int64_t(1) << 40), "function (x) { return x === 1099511627776; }"));
  // UINT64_MAX rounds to 2^64 as a double, and the page literal rounds to the same double, so ===
  // holds.
  EXPECT_TRUE(checkOnPage(variant(UINT64_MAX), "function (x) { return x === 18446744073709551615; }"));
  EXPECT_TRUE(checkOnPage(variant(-0.25), "function (x) { return x === -0.25; }"));
  EXPECT_TRUE(checkOnPage(variant(FB::null_type{}), "function (x) { return x === null; }"));
  EXPECT_TRUE(checkOnPage(variant(), "function (x) { return x === undefined; }"));
}

TEST_F(NpapiVariantTest, ArraysBothWays) {
  // A page array read by the plug-in element by element.
  const FB::VariantList list = fromPage("[1, 'two', null, [true]]").convert_cast<FB::VariantList>();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].convert_cast<int>(), 1);
  EXPECT_EQ(list[1].convert_cast<std::string>(), "two");
  EXPECT_TRUE(list[2].is_null());
  // Only the outer array is read as a list; the nested one stays a page object.
  EXPECT_EQ(list[3].kind(), variant::Kind::Object);

  // A plug-in list becomes a real page array, nested lists too.
  const FB::VariantList out{variant(1), variant(std::string("two")), variant(FB::null_type{}),
                            variant(FB::VariantList{variant(true)})};
  // instanceof Array rules out a mere array-like object, and x[3][0] checks the nested list was
  // converted too.
  EXPECT_TRUE(checkOnPage(variant(out), "function (x) { return x instanceof Array && x.length === 4 && "
                                        "x[0] === 1 && x[1] === 'two' && x[2] === null && x[3][0] === true; }"));
}

// Page arrays of every kind become byte lists, read element by element.
TEST_F(NpapiVariantTest, PageArraysBecomeByteLists) {
  // Numbers written as 1.0 or '2' are accepted, typed arrays of any element type are read, and a
  // subarray view yields only its own two elements.
  const struct {
    const char* expression;
    FB::ByteList bytes;
  } table[] = {{"[]", {}},
               {"[0, 97, 255]", {0, 97, 255}},
               {"[1.0, '2']", {1, 2}},
               {"new Uint8Array([3, 250])", {3, 250}},
               {"new Float32Array([4, 5])", {4, 5}},
               {"new Uint8Array([9, 8, 7, 6]).subarray(1, 3)", {8, 7}}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.expression);
    EXPECT_EQ(fromPage(row.expression).convert_cast<FB::ByteList>(), row.bytes);
  }
  // Out of 0..255, not numeric, a hole, or not an array at all: each must throw rather than give a
  // partial list.
  for (const char* bad : {"[256]", "[-1]", "['x']", "[1, , 2]", "new Int8Array([-1])", "({})", "'abc'"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(fromPage(bad).convert_cast<FB::ByteList>(), FB::bad_variant_cast);
  }
}

TEST_F(NpapiVariantTest, PageObjectsComeBackAsThemselves) {
  run("var o = {b: 1, a: 'x'};");
  const variant object = fromPage("o");
  const FB::JSObjectPtr page = object.convert_cast<FB::JSObjectPtr>();
  ASSERT_TRUE(page);
  // Member names come back in insertion order, b before a, not sorted.
  EXPECT_EQ(page->getMemberNames(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(page->getProperty("a").convert_cast<std::string>(), "x");
  // The same page object comes back out, identical under ===, not a copy.
  EXPECT_TRUE(checkOnPage(object, "function (x) { return x === o; }"));
}

}  // namespace
