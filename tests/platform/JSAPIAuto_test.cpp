/*
 * Tests the automatic scripting wrapper through a small Sample object that registers its methods
 * and properties in its constructor. Scripts reach the C++ members by name through invoke,
 * getProperty and setProperty, which convert variant arguments into the member's parameter types
 * and turn the result back into a variant. The tests check that member names keep registration
 * order, that strings such as "40" or "yes" are converted, that malformed calls throw script_error
 * before the handler runs, and that fired events reach listeners only when the host's main-thread
 * queue is run.
 */
#include "platform/fb/JSAPIAuto.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

using FB::variant;
using FB::VariantList;

class Sample : public FB::JSAPIAuto {
 public:
  Sample() {
    registerMethod("add", &Sample::add);
    registerProperty("version", &Sample::version);
    registerMethod("greet", &Sample::greet);
    // Registered with both a getter and a setter, so level is writable; version, with a getter
    // only, is read-only.
    registerProperty("level", &Sample::level, &Sample::setLevel);
    registerMethod("touch", &Sample::touch);
  }
  int add(int a, std::int64_t b) {
    ++calls;
    return a + int(b);
  }
  std::string version() const { return "4.0.5.0"; }
  // The optional parameter lets greet be invoked with just a name, as the one-argument case relies
  // on.
  std::u16string greet(const std::u16string& name, std::optional<bool> loud) const {
    return u"hi " + name + (loud.value_or(false) ? u"!" : u"");
  }
  int level() const { return level_; }
  void setLevel(int l) { level_ = l; }
  void touch() { ++calls; }

  // Counts runs of add and touch, so a test can prove a refused call never reached them.
  int calls = 0;
  int level_ = 1;
};

TEST(JSAPIAuto, MembersKeepRegistrationOrder) {
  Sample s;
  EXPECT_EQ(s.getMemberNames(), (std::vector<std::string>{"add", "version", "greet", "level", "touch"}));
  EXPECT_TRUE(s.hasMethod("add"));
  EXPECT_FALSE(s.hasMethod("version"));
  EXPECT_TRUE(s.hasProperty("level"));
  EXPECT_EQ(s.getDescription(), "<JSAPI-Auto Javascript Object>");
}

TEST(JSAPIAuto, ConvertsArgumentsAndResults) {
  Sample s;
  // The string "40" is converted to the int64_t parameter: 2 + 40 gives 42.
  EXPECT_EQ(s.invoke("add", {2, "40"}), variant(42));
  EXPECT_EQ(s.invoke("greet", {"bob"}), variant(std::u16string(u"hi bob")));
  EXPECT_EQ(s.invoke("greet", {"bob", "yes"}), variant(std::u16string(u"hi bob!")));
  EXPECT_TRUE(s.invoke("touch", {}).empty());
}

TEST(JSAPIAuto, BadCallsFailBeforeTheHandlerRuns) {
  Sample s;
  const struct {
    const char* method;
    VariantList args;
  } cases[] = {
      {"add", {1}}, {"add", {1, 2, 3}}, {"add", {"x", 2}}, {"greet", {}}, {"touch", {1}}, {"missing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // The cases are too few, too many, an unconvertible argument, a missing required name, an
    // argument to a method taking none, and an unknown name.
    EXPECT_THROW(s.invoke(c.method, c.args), FB::script_error);
  }
  EXPECT_EQ(s.calls, 0);
}

TEST(JSAPIAuto, ReadOnlyPropertyIgnoresWrites) {
  Sample s;
  // A write to a property with no setter is dropped without an error.
  s.setProperty("version", "9");
  EXPECT_EQ(s.getProperty("version"), variant("4.0.5.0"));
  s.setProperty("level", "7");
  EXPECT_EQ(s.getProperty("level"), variant(7));
  // "high" cannot become an int, so this write throws instead.
  EXPECT_THROW(s.setProperty("level", "high"), FB::script_error);
  EXPECT_THROW(s.getProperty("nothing"), FB::script_error);
}

TEST(JSAPIImpl, EventsReachListenersLaterOnTheMainThread) {
  auto host = FB::testing::TestBrowserHost::create();
  Sample s;
  std::vector<VariantList> seen;
  auto listener = FB::testing::PageObject::function(host, [&](const VariantList& a) {
    seen.push_back(a);
    return variant();
  });
  s.addEventListener("onDropMove", listener);
  s.fireEvent("onDropMove", {3, 4});
  s.fireEvent("onOther", {});
  // fireEvent only queues delivery; runUntilIdle then delivers the one event that has a listener,
  // and "onOther" has none.
  EXPECT_TRUE(seen.empty());
  host->runUntilIdle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (VariantList{3, 4}));
}

}  // namespace
