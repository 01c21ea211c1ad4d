// A small plug-in built on the NPAPI binding, so the binding and the page
// host are tested without the real plug-in: a root object with one member
// of every kind the binding must carry.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/fb/FactoryBase.h"
#include "platform/fb/JSAPIAuto.h"
#include "platform/fb/JSObject.h"
#include "platform/fb/PluginCore.h"
#include "platform/fb/SimpleStreamHelper.h"

namespace {

// Bumped by the factory's global initialize and deinitialize, and read by the page as
// initializations = initializations * 10 + deinitializations; for example, one initialize and no
// deinitialize gives 10.
int g_initializations = 0;
int g_deinitializations = 0;

// Child object exposing a read-only n and a sleep method that blocks the calling thread for the
// given milliseconds.
class SampleChild : public FB::JSAPIAuto {
 public:
  explicit SampleChild(int n) : n_(n) {
    // Registered with a getter only, so the page can read n but has no setter to call.
    registerProperty("n", &SampleChild::n);
    registerMethod("sleep", &SampleChild::sleep);
  }
  int n() const { return n_; }
  // Keeps the main thread as a long plug-in call does.
  void sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

 private:
  int n_;
};

class SampleRoot : public FB::JSAPIAuto {
 public:
  // Registers every page-visible member; value is the only property given both a getter and a
  // setter.
  explicit SampleRoot(FB::BrowserHostPtr host) : host_(std::move(host)) {
    registerMethod("echo", &SampleRoot::echo);
    registerMethod("add", &SampleRoot::add);
    registerMethod("fail", &SampleRoot::fail);
    registerMethod("call", &SampleRoot::call);
    registerMethod("callLater", &SampleRoot::callLater);
    registerMethod("fire", &SampleRoot::fire);
    registerMethod("child", &SampleRoot::child);
    registerMethod("list", &SampleRoot::list);
    registerMethod("keys", &SampleRoot::keys);
    registerMethod("option", &SampleRoot::option);
    registerMethod("wide", &SampleRoot::wide);
    registerMethod("units", &SampleRoot::units);
    registerMethod("fetch", &SampleRoot::fetch);
    registerMethod("post", &SampleRoot::post);
    registerProperty("version", &SampleRoot::version);
    registerProperty("value", &SampleRoot::value, &SampleRoot::setValue);
    registerProperty("browser", &SampleRoot::browser);
    registerProperty("path", &SampleRoot::path);
    registerProperty("initializations", &SampleRoot::initializations);
  }

  // Returns the argument unchanged, so a value can be checked after a round trip to the plug-in
  // and back.
  FB::variant echo(const FB::variant& v) { return v; }
  double add(double a, double b) { return a + b; }
  // The page's own message becomes the script error, so the test can check the text that reaches
  // the page.
  void fail(const std::string& message) { throw FB::script_error(message); }
  // Invokes fn with the empty method name and arg as its only argument, returning whatever the
  // page function returns.
  FB::variant call(const FB::JSObjectPtr& fn, const FB::variant& arg) { return fn->invoke("", {arg}); }
  // The object keeps the callback, as a queued call holds it only weakly.
  void callLater(const FB::JSObjectPtr& fn, const FB::variant& arg) {
    // Each call replaces kept_, so only the most recent callback is held by the object.
    kept_ = fn;
    fn->invokeAsync("", {arg});
  }
  void fire(const std::string& event, const FB::variant& arg) { fireEvent(event, {arg}); }
  // Children are cached by parity in two slots, and the first n given for a slot decides its
  // child: child(3) followed by child(5) returns the same object, whose n is 3.
  FB::JSAPIPtr child(int n) {
    if (!children_[n % 2]) children_[n % 2] = std::make_shared<SampleChild>(n);
    return children_[n % 2];
  }
  // One value of each kind, including an explicit null, for testing list conversion.
  FB::VariantList list() { return {1, "two", 3.5, true, FB::variant(FB::null_type{})}; }
  FB::VariantList keys(const FB::JSObjectPtr& o) {
    FB::VariantList names;
    for (const std::string& n : o->getMemberNames()) names.emplace_back(n);
    return names;
  }
  FB::variant option(const FB::JSObjectPtr& o, const std::string& name) { return o->getProperty(name); }
  // Wide text both ways: the page's UTF-16 units, counted.
  std::u16string wide(const std::u16string& text) { return text + u"|" + std::u16string(1, char16_t(0xD800)); }
  // Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as 2.
  int units(const std::u16string& text) { return static_cast<int>(text.size()); }
  // fetch and post differ only in how the request is built; both go through request.
  void fetch(const std::string& url, const FB::JSObjectPtr& done) { request(FB::BrowserStreamRequest(FB::URI::fromString(url)), done); }
  void post(const std::string& url, const std::string& body, const FB::JSObjectPtr& done) {
    FB::BrowserStreamRequest r(FB::URI::fromString(url), "POST");
    r.setPostData(body);
    request(r, done);
  }
  std::string version() const { return "1.2.3"; }
  FB::variant value() const { return value_; }
  void setValue(const FB::variant& v) { value_ = v; }
  std::string browser() const { return FB::PluginCore::browserName; }
  std::string path() const { return FB::PluginCore::getFilesystemPath(); }
  int initializations() const { return g_initializations * 10 + g_deinitializations; }

 private:
  // The callback hands done two arguments, the success flag and the body as a byte string of the
  // given size; the headers are ignored. The helper then runs the request asynchronously through
  // host_.
  void request(FB::BrowserStreamRequest r, const FB::JSObjectPtr& done) {
    r.setCallback([done](bool ok, const FB::HeaderMap&, const std::uint8_t* data, std::size_t size) {
      done->invoke("", {ok, std::string(reinterpret_cast<const char*>(data), size)});
    });
    FB::SimpleStreamHelper::asyncRequest(host_, r);
  }

  FB::BrowserHostPtr host_;
  // Starts as 0 until the page sets it.
  FB::variant value_ = 0;
  FB::JSAPIPtr children_[2];
  FB::JSObjectPtr kept_;
};

class SamplePlugin : public FB::PluginCore {
 public:
  bool isWindowless() override { return true; }
  bool HandleEvent(FB::PluginEvent*, FB::PluginEventSource*) override { return false; }

 protected:
  // Each plug-in instance gets a new root object bound to that instance's host.
  FB::JSAPIPtr createJSAPI() override { return std::make_shared<SampleRoot>(getHost()); }
};

class SampleFactory : public FB::FactoryBase {
 public:
  FB::PluginCorePtr createPlugin(const std::string&) override { return std::make_shared<SamplePlugin>(); }
  void globalPluginInitialize() override { ++g_initializations; }
  void globalPluginDeinitialize() override { ++g_deinitializations; }
};

}  // namespace

FB::FactoryBasePtr getFactoryInstance() {
  // Created on the first call and kept in a function-local static, so every later call returns the
  // same factory.
  static const FB::FactoryBasePtr factory = std::make_shared<SampleFactory>();
  return factory;
}
