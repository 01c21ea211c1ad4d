// Page values to NPAPI values and back, through the page host's engine.

#include "host/ScriptEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using qvhost::Browser;
using qvhost::MainLoop;
using qvhost::ScriptEngine;

class ScriptEngineTest : public ::testing::Test {
 protected:
  ScriptEngineTest() : browser_(loop_, qvhost::makeLocalNetwork(loop_)), engine_(browser_, loop_) {}

  // The NPAPI value of a page expression; the caller releases it.
  npapi::Variant evaluate(const std::string& expression) {
    duk_context* ctx = engine_.context();
    EXPECT_EQ(duk_peval_string(ctx, qvhost::wtf8ToEngine(expression).c_str()), 0) << expression;
    npapi::Variant v{};
    engine_.toVariant(-1, v);
    duk_pop(ctx);
    return v;
  }

  // Runs `check` (a page function of one argument) on the page value of v.
  bool checkOnPage(const npapi::Variant& v, const std::string& check) {
    duk_context* ctx = engine_.context();
    EXPECT_EQ(duk_peval_string(ctx, ("(" + check + ")").c_str()), 0) << check;
    engine_.pushValue(v);
    EXPECT_EQ(duk_pcall(ctx, 1), 0) << duk_safe_to_string(ctx, -1);
    const bool result = duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return result;
  }

  static void release(npapi::Variant& v) { Browser::functionTable().releasevariantvalue(&v); }

  MainLoop loop_;
  Browser browser_;
  ScriptEngine engine_;
};

TEST_F(ScriptEngineTest, NumbersCrossAsIntegersWhenWholeAndInRange) {
  const struct {
    const char* expression;
    npapi::VariantType type;
    double value;
  } table[] = {{"0", npapi::kInt32, 0},           {"-0", npapi::kDouble, 0},
               {"2147483647", npapi::kInt32, 2147483647}, {"-2147483648", npapi::kInt32, -2147483648.0},
               {"2147483648", npapi::kDouble, 2147483648.0}, {"1.5", npapi::kDouble, 1.5},
               {"NaN", npapi::kDouble, NAN}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.expression);
    npapi::Variant v = evaluate(row.expression);
    ASSERT_EQ(v.type, row.type);
    if (v.type == npapi::kInt32) EXPECT_EQ(v.value.intValue, row.value);
    else if (std::isnan(row.value)) EXPECT_TRUE(std::isnan(v.value.doubleValue));
    else EXPECT_EQ(v.value.doubleValue, row.value);
  }
}

TEST_F(ScriptEngineTest, TextCrossesAsWtf8) {
  const struct {
    const char* expression;
    std::string bytes;
  } table[] = {{"''", ""},
               {"'abc'", "abc"},
               {"'\\u00e4\\u20ac'", "\xC3\xA4\xE2\x82\xAC"},
               {"'\\ud83d\\ude00'", "\xF0\x9F\x98\x80"},
               {"'\\ud800'", "\xED\xA0\x80"},
               {"'a\\u0000b'", std::string("a\0b", 3)}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.expression);
    npapi::Variant v = evaluate(row.expression);
    ASSERT_EQ(v.type, npapi::kString);
    EXPECT_EQ(std::string(v.value.stringValue.utf8, v.value.stringValue.length), row.bytes);
    EXPECT_TRUE(checkOnPage(v, std::string("function (x) { return x === ") + row.expression + "; }"));
    release(v);
  }
}

TEST_F(ScriptEngineTest, SimpleValuesBothWays) {
  const struct {
    const char* expression;
    npapi::VariantType type;
  } table[] = {{"undefined", npapi::kVoid}, {"null", npapi::kNull}, {"true", npapi::kBoolType},
               {"false", npapi::kBoolType}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.expression);
    npapi::Variant v = evaluate(row.expression);
    EXPECT_EQ(v.type, row.type);
    EXPECT_TRUE(checkOnPage(v, std::string("function (x) { return x === ") + row.expression + "; }"));
  }
}

TEST_F(ScriptEngineTest, PageObjectsComeBackAsThemselves) {
  duk_context* ctx = engine_.context();
  ASSERT_EQ(duk_peval_string(ctx, "var o = {a: [1, 2]}; o"), 0);
  npapi::Variant v{};
  engine_.toVariant(-1, v);
  duk_pop(ctx);
  ASSERT_EQ(v.type, npapi::kObject);
  EXPECT_EQ(engine_.keptCount(), 1u);
  EXPECT_TRUE(checkOnPage(v, "function (x) { return x === o; }"));

  // Read through the object's class, as the plug-in does.
  npapi::Variant a{};
  npapi::Object* object = v.value.objectValue;
  ASSERT_TRUE(object->_class->getProperty(object, browser_.stringIdentifier("a"), &a));
  ASSERT_EQ(a.type, npapi::kObject);
  npapi::Variant length{};
  ASSERT_TRUE(a.value.objectValue->_class->getProperty(a.value.objectValue, browser_.stringIdentifier("length"),
                                                       &length));
  EXPECT_EQ(length.type, npapi::kInt32);
  EXPECT_EQ(length.value.intValue, 2);
  release(a);
  release(v);
  // Released by the plug-in: the page lets go of it too.
  EXPECT_EQ(engine_.keptCount(), 0u);
}

TEST_F(ScriptEngineTest, PageFunctionsAreCalledWithTheirArguments) {
  npapi::Variant fn = evaluate("(function (a, b) { return a + '/' + b; })");
  ASSERT_EQ(fn.type, npapi::kObject);
  npapi::Variant args[2]{};
  args[0].type = npapi::kInt32;
  args[0].value.intValue = 7;
  args[1].type = npapi::kNull;
  npapi::Variant result{};
  npapi::Object* object = fn.value.objectValue;
  ASSERT_TRUE(object->_class->invokeDefault(object, args, 2, &result));
  ASSERT_EQ(result.type, npapi::kString);
  EXPECT_EQ(std::string(result.value.stringValue.utf8, result.value.stringValue.length), "7/null");
  release(result);

  npapi::Variant thrower = evaluate("(function () { throw new Error('no'); })");
  EXPECT_FALSE(thrower.value.objectValue->_class->invokeDefault(thrower.value.objectValue, nullptr, 0, &result));
  release(thrower);
  release(fn);
}

// A browser keeps one page object per plug-in object while the page can
// reach it, and lets go of the plug-in object once the page drops it.
TEST_F(ScriptEngineTest, PluginObjectsKeepOneWrapperWhileReachable) {
  // Outlives the test: the engine lets go of its wrappers when it ends.
  static npapi::Class plainClass = [] {
    npapi::Class c{};
    c.structVersion = npapi::kClassStructVersion;
    return c;
  }();
  const auto& funcs = Browser::functionTable();
  npapi::Object* first = funcs.createobject(browser_.npp(), &plainClass);
  npapi::Object* second = funcs.createobject(browser_.npp(), &plainClass);
  duk_context* ctx = engine_.context();
  const auto putGlobal = [&](const char* name, npapi::Object* object) {
    npapi::Variant v{};
    v.type = npapi::kObject;
    v.value.objectValue = object;
    duk_push_global_object(ctx);
    engine_.pushValue(v);
    duk_put_prop_string(ctx, -2, name);
    duk_pop(ctx);
  };
  const auto pageSays = [&](const char* expression) {
    EXPECT_EQ(duk_peval_string(ctx, expression), 0) << expression;
    const bool result = duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return result;
  };
  putGlobal("a1", first);
  putGlobal("a2", first);
  putGlobal("b", second);
  EXPECT_TRUE(pageSays("a1 === a2"));
  EXPECT_TRUE(pageSays("a1 !== b"));
  EXPECT_EQ(engine_.wrapperCount(), 2u);
  EXPECT_EQ(first->referenceCount, 2u) << "one reference for the one wrapper";

  EXPECT_TRUE(pageSays("delete a1 && delete a2 && delete b"));
  duk_gc(ctx, 0);
  EXPECT_EQ(engine_.wrapperCount(), 0u);
  EXPECT_EQ(first->referenceCount, 1u);
  EXPECT_EQ(second->referenceCount, 1u);

  // Handed over again, it gets a wrapper anew.
  putGlobal("a1", first);
  putGlobal("a2", first);
  EXPECT_TRUE(pageSays("a1 === a2"));
  EXPECT_EQ(first->referenceCount, 2u);
  funcs.releaseobject(first);
  funcs.releaseobject(second);
}

}  // namespace
