#pragma once
// A page in the page host's engine, with no plug-in loaded: tests hand
// values across the bridge by hand and look at them from both sides.

#include <gtest/gtest.h>

#include <string>

#include "host/browser/Browser.h"
#include "host/browser/MainLoop.h"
#include "host/script/JsText.h"
#include "host/script/ScriptEngine.h"

namespace qvhost::testing {

class PageFixture : public ::testing::Test {
 protected:
  PageFixture() : browser_(loop_, makeLocalNetwork(loop_)), engine_(browser_, loop_) {}

  JSContextRef ctx() const { return engine_.context(); }

  // Runs page code that must not throw.
  void run(const std::string& source) {
    const auto error = engine_.run(source, "test.js");
    EXPECT_FALSE(error) << source << ": " << error.value_or("");
  }

  // The page value of an expression.
  JSValueRef value(const std::string& expression) {
    std::string error;
    JSValueRef v = engine_.evaluate("(" + expression + ")", &error);
    EXPECT_TRUE(v) << expression << ": " << error;
    return v ? v : JSValueMakeUndefined(ctx());
  }

  // The NPAPI value of a page expression; the caller releases it.
  npapi::Variant evaluate(const std::string& expression) {
    npapi::Variant v{};
    engine_.toVariant(value(expression), v);
    return v;
  }

  // Runs `check` (a page function of one argument) on the page value of v.
  bool checkOnPage(const npapi::Variant& v, const std::string& check) {
    JSValueRef fn = value(check);
    JSValueRef arg = engine_.toValue(v);
    JSValueRef result = nullptr;
    const auto error = engine_.call(JSValueToObject(ctx(), fn, nullptr), nullptr, std::span<const JSValueRef>(&arg, 1),
                                    &result);
    EXPECT_FALSE(error) << check << ": " << error.value_or("");
    return result && JSValueToBoolean(ctx(), result);
  }

  bool pageSays(const std::string& expression) { return JSValueToBoolean(ctx(), value(expression)); }

  void putGlobal(const std::string& name, const npapi::Variant& v) { engine_.setGlobal(name, engine_.toValue(v)); }

  static void release(npapi::Variant& v) { Browser::functionTable().releasevariantvalue(&v); }

  MainLoop loop_;
  Browser browser_;
  ScriptEngine engine_;
};

}  // namespace qvhost::testing
