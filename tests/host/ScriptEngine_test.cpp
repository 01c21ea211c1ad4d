// Page values to NPAPI values and back, through the page host's engine.

#include "host/script/ScriptEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/host/PageFixture.h"

namespace {

using qvhost::Browser;

// Fixture on PageFixture, which supplies evaluate, run, checkOnPage, release, putGlobal, pageSays,
// engine_ and browser_ as used below; it adds the browser's function table and a property reader
// that goes through the object's own class.
class ScriptEngineTest : public qvhost::testing::PageFixture {
 protected:
  const npapi::BrowserFuncs& funcs() const {
    // Built once on first call and kept in a function-local static, so every test reads
    // createobject and releaseobject from the same copy.
    static const npapi::BrowserFuncs f = Browser::functionTable();
    return f;
  }

  // Reads a member through the object's class, as the plug-in does.
  npapi::Variant member(npapi::Object* object, npapi::Identifier name) {
    // Zero-initialized so that, if getProperty fails, the caller still gets a defined variant
    // rather than uninitialized storage.
    npapi::Variant v{};
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; a failure is recorded and the test goes on with the empty variant.
    EXPECT_TRUE(object->_class->getProperty(object, name, &v));
    return v;
  }
};

// Whole numbers within the int32 range cross as kInt32, and everything else stays kDouble: -0 is
// whole but would lose its sign as an integer, and 2147483648 is one past the int32 maximum.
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
    // NaN never equals itself, so the NaN row is checked with isnan instead of EXPECT_EQ.
    if (v.type == npapi::kInt32) EXPECT_EQ(v.value.intValue, row.value);
    else if (std::isnan(row.value)) EXPECT_TRUE(std::isnan(v.value.doubleValue));
    else EXPECT_EQ(v.value.doubleValue, row.value);
  }
}

// Each page string must reach the plug-in as exactly the listed bytes with an explicit length, and
// checkOnPage confirms that the same variant turns back into a string strictly equal to the
// original literal.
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
    // Built from pointer plus length, not as a C string, so the embedded zero byte in the last row
    // is counted and does not end the text.
    EXPECT_EQ(std::string(v.value.stringValue.utf8, v.value.stringValue.length), row.bytes);
    EXPECT_TRUE(checkOnPage(v, std::string("function (x) { return x === ") + row.expression + "; }"));
    // String variants own their bytes and are released each round; the plain values in the next
    // test hold nothing to release.
    release(v);
  }
}

// undefined, null and both booleans map to void, null and bool, and each maps back to a value
// strictly equal to the literal on the page.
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
  run("var o = {a: [1, 2]};");
  npapi::Variant v = evaluate("o");
  ASSERT_EQ(v.type, npapi::kObject);
  // While the plug-in holds the variant, the engine keeps one reference to the page object;
  // keptCount is how the test sees it.
  EXPECT_EQ(engine_.keptCount(), 1u);
  EXPECT_TRUE(checkOnPage(v, "function (x) { return x === o; }"));

  // Members are read through the object's class, as the plug-in reads them; the nested array comes
  // back as another object variant.
  npapi::Variant a = member(v.value.objectValue, browser_.stringIdentifier("a"));
  ASSERT_EQ(a.type, npapi::kObject);
  npapi::Variant length = member(a.value.objectValue, browser_.stringIdentifier("length"));
  // The array's length is whole and in range, so by the first test's rule it crosses as kInt32.
  EXPECT_EQ(length.type, npapi::kInt32);
  EXPECT_EQ(length.value.intValue, 2);
  // Both object variants are released before the count is checked; reaching zero shows the release
  // calls dropped every reference the engine was keeping.
  release(a);
  release(v);
  // Released by the plug-in: the page lets go of it too.
  EXPECT_EQ(engine_.keptCount(), 0u);
}

// The plug-in reads page arrays element by element, by integer identifier;
// typed arrays straight from their bytes, which it must see change when the
// page changes them.
TEST_F(ScriptEngineTest, ArrayElementsByIntegerIdentifier) {
  // subarray(2) of a four-byte array is a view of its last two bytes, starting at byte offset 2,
  // so piece[0] is 3 and piece[2] is past its end.
  run("var plain = [7, 'x', 2.5]; var bytes = new Uint8Array([0, 127, 255]);"
      "var words = new Int16Array([-2, 300]); var floats = new Float64Array([0.5, 3]);"
      "var piece = new Uint8Array([1, 2, 3, 4]).subarray(2);");
  // Rows past an array's end read as kVoid; floats[1] holds 3, which is whole, so it crosses as
  // kInt32; and bytes[2] keeps its unsigned 255.
  const struct {
    const char* array;
    int index;
    npapi::VariantType type;
    double number;
  } table[] = {{"plain", 0, npapi::kInt32, 7},   {"plain", 2, npapi::kDouble, 2.5}, {"plain", 3, npapi::kVoid, 0},
               {"bytes", 0, npapi::kInt32, 0},   {"bytes", 2, npapi::kInt32, 255},  {"bytes", 3, npapi::kVoid, 0},
               {"words", 0, npapi::kInt32, -2},  {"words", 1, npapi::kInt32, 300},  {"floats", 0, npapi::kDouble, 0.5},
               {"floats", 1, npapi::kInt32, 3},  {"piece", 0, npapi::kInt32, 3},    {"piece", 1, npapi::kInt32, 4},
               {"piece", 2, npapi::kVoid, 0}};
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.array) + "[" + std::to_string(row.index) + "]");
    npapi::Variant array = evaluate(row.array);
    // Each row evaluates its array afresh and releases it at the end of the round; v holds only a
    // number or void, so it has nothing to release.
    npapi::Variant v = member(array.value.objectValue, browser_.intIdentifier(row.index));
    EXPECT_EQ(v.type, row.type);
    if (v.type == npapi::kInt32) {
      EXPECT_EQ(v.value.intValue, row.number);
    } else if (v.type == npapi::kDouble) {
      EXPECT_EQ(v.value.doubleValue, row.number);
    }
    release(array);
  }

  // The same object is used before and after the page's change, so a read taken from a copy made
  // at evaluate time would still show 127.
  npapi::Variant bytes = evaluate("bytes");
  npapi::Object* object = bytes.value.objectValue;
  EXPECT_EQ(member(object, browser_.intIdentifier(1)).value.intValue, 127);
  // A page function the plug-in calls changes the array in between.
  npapi::Variant change = evaluate("function () { bytes[1] = 9; }");
  npapi::Variant ignored{};
  // Calling with no arguments runs the page function, which stores 9 into bytes[1] before control
  // returns here.
  ASSERT_TRUE(change.value.objectValue->_class->invokeDefault(change.value.objectValue, nullptr, 0, &ignored));
  EXPECT_EQ(member(object, browser_.intIdentifier(1)).value.intValue, 9);
  // hasProperty follows the array's length of 3: index 2 exists and index 3 does not.
  EXPECT_TRUE(object->_class->hasProperty(object, browser_.intIdentifier(2)));
  EXPECT_FALSE(object->_class->hasProperty(object, browser_.intIdentifier(3)));
  release(change);
  release(bytes);
}

TEST_F(ScriptEngineTest, PageFunctionsAreCalledWithTheirArguments) {
  // The function joins its arguments, so the int 7 and null, converted to page values, give the
  // string "7/null".
  npapi::Variant fn = evaluate("function (a, b) { return a + '/' + b; }");
  ASSERT_EQ(fn.type, npapi::kObject);
  // Zero-initialized, then each argument's type and value are set explicitly before the call.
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

  npapi::Variant thrower = evaluate("function () { throw new Error('no'); }");
  // An exception thrown in the page function surfaces only as a false return from invokeDefault.
  EXPECT_FALSE(thrower.value.objectValue->_class->invokeDefault(thrower.value.objectValue, nullptr, 0, &result));
  release(thrower);
  release(fn);
}

// What the user reads of an error: the file and line, the error's own
// text, nothing of the engine.
TEST_F(ScriptEngineTest, ErrorsNameFileAndLine) {
  const struct {
    const char* source;
    const char* expected;
  } table[] = {{"var x = 1;\nthrow new Error('boom');", "page.js:2: Error: boom"},
               {"\n\nnull.x;", "page.js:3: TypeError: null is not an object (evaluating 'null.x')"},
               {"if (", "page.js:1: SyntaxError: Unexpected end of script"},
               {"throw 'plain';", "plain"},
               {"\nfunction f() {\n  throw new RangeError('deep');\n}\nf();", "page.js:3: RangeError: deep"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(engine_.run(row.source, "page.js").value_or(""), row.expected);
  }
}

// A browser keeps one page object per plug-in object while the page can
// reach it, and lets go of the plug-in object once the page drops it.
TEST_F(ScriptEngineTest, PluginObjectsKeepOneWrapperWhileReachable) {
  // Outlives the test: the engine lets go of its wrappers when it ends.
  static npapi::Class plainClass = [] {
    // Only structVersion is set; value-initialization leaves every callback pointer null.
    npapi::Class c{};
    c.structVersion = npapi::kClassStructVersion;
    return c;
  }();
  // Wraps an object pointer in a kObject variant; the lambda itself takes no reference.
  const auto objectValue = [](npapi::Object* object) {
    npapi::Variant v{};
    v.type = npapi::kObject;
    v.value.objectValue = object;
    return v;
  };
  // Each new object starts with one reference, owned by the test; the later checks compare against
  // that 1.
  npapi::Object* first = funcs().createobject(browser_.npp(), &plainClass);
  npapi::Object* second = funcs().createobject(browser_.npp(), &plainClass);
  // first is put under two names, and a1 === a2 shows that its one wrapper is reused, so there are
  // two wrappers for the two distinct objects.
  putGlobal("a1", objectValue(first));
  putGlobal("a2", objectValue(first));
  putGlobal("b", objectValue(second));
  EXPECT_TRUE(pageSays("a1 === a2"));
  EXPECT_TRUE(pageSays("a1 !== b"));
  EXPECT_EQ(engine_.wrapperCount(), 2u);
  // 2 is the test's own reference plus the single one held for its wrapper, even though the object
  // was put twice.
  EXPECT_EQ(first->referenceCount, 2u) << "one reference for the one wrapper";

  // Objects the page drops are given back once the collector has them.
  std::vector<npapi::Object*> dropped;
  // Each put replaces the global c, so every earlier object becomes unreachable from the page;
  // afterTask after each put gives the engine the point at which it hands back wrappers the
  // collector has taken.
  for (int i = 0; i < 4000; ++i) {
    dropped.push_back(funcs().createobject(browser_.npp(), &plainClass));
    putGlobal("c", objectValue(dropped.back()));
    engine_.afterTask();
  }
  // Clearing c and allocating 200000 small objects pushes the collector to run; collection is not
  // certain to cover every object, so the test asks only that some were given back and that fewer
  // wrappers remain than objects made.
  run("c = null; var junk = []; for (var i = 0; i < 200000; ++i) junk.push({i: i}); junk = null;");
  engine_.afterTask();
  std::size_t given = 0;
  // A count back at 1 means the engine released its reference, leaving only the test's.
  for (const npapi::Object* o : dropped) given += o->referenceCount == 1;
  EXPECT_GT(given, 0u);
  EXPECT_LT(engine_.wrapperCount(), dropped.size());

  // Every wrapper goes with the page.
  engine_.shutdown();
  // After shutdown no wrapper remains and every object is back to the test's single reference,
  // which the loop and the last two calls then drop.
  EXPECT_EQ(engine_.wrapperCount(), 0u);
  EXPECT_EQ(first->referenceCount, 1u);
  EXPECT_EQ(second->referenceCount, 1u);
  for (npapi::Object* o : dropped) {
    EXPECT_EQ(o->referenceCount, 1u);
    funcs().releaseobject(o);
  }
  funcs().releaseobject(first);
  funcs().releaseobject(second);
}

}  // namespace
