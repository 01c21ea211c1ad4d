/*
 * Owns the page's JavaScriptCore context and what hangs on it. The constructor makes the context,
 * registers with the browser and the main loop, and installs the globals, starting with the host's
 * prelude, whose table feeds PluginObjects and PageTimers. run, evaluate, call and callFromPlugin
 * bump the epoch on both sides of page code and turn exceptions into text, except while exiting.
 * toValue and toVariant convert between page and NPAPI values, while afterTask gives back what the
 * collector finalized. shutdown undoes the setup before releasing the context, then releases what
 * its finalizers noted.
 */
#include "host/script/ScriptEngine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/PageConsole.h"
#include "host/script/PageObjects.h"
#include "host/script/PageText.h"
#include "host/script/PageTimers.h"
#include "host/script/PluginObjects.h"
#include "host/script/ScriptError.h"

// JavaScriptCore exports this but declares it in a header it does not
// install.  The function is called with (promise, reason) for each promise
// rejected with no handler once the promise jobs have run out, as a browser
// reports an unhandled rejection.
extern "C" void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef ctx, JSObjectRef function,
                                                             JSValueRef* exception);

namespace qvhost {

namespace {

// Set by the constructor and cleared by the destructor; current() dereferences it without a check,
// so the page's callbacks need a live engine.
ScriptEngine* g_current = nullptr;

const npapi::BrowserFuncs& funcs() {
  static const npapi::BrowserFuncs f = Browser::functionTable();
  return f;
}

// The host's own page code, run before the page: the table that finds a
// plug-in object's wrapper again without keeping it alive, and the
// scheduler behind queueMicrotask.  It keeps the page's built-ins as they
// were at the start, so a page that replaces them changes nothing here.
constexpr const char* kPrelude = R"js((function (report) {
  'use strict';
  const call = Function.prototype.call.bind(Function.prototype.call);
  const { get, set, delete: remove } = Map.prototype;
  const deref = WeakRef.prototype.deref;
  const then = Promise.prototype.then;
  const resolved = Promise.resolve();
  const wrappers = new Map();
  const WeakReference = WeakRef;
  return {
    find(key) {
      const ref = call(get, wrappers, key);
      return ref === undefined ? undefined : call(deref, ref);
    },
    keep(key, wrapper) { call(set, wrappers, key, new WeakReference(wrapper)); },
    forget(key) {
      const ref = call(get, wrappers, key);
      if (ref !== undefined && call(deref, ref) === undefined) call(remove, wrappers, key);
    },
    microtask(callback) {
      call(then, resolved, function () {
        try { callback(); } catch (e) { report(e); }
      });
    },
  };
}))js";

// What a microtask let escape: the page's uncaught error.
JSValueRef reportFn(NativeCall& call) {
  ScriptEngine& engine = ScriptEngine::current();
  // While exiting, what escapes a microtask is part of the exit's unwinding and is not reported.
  if (!engine.exiting()) engine.reportUncaught(describeException(call.ctx(), call.arg(0)));
  return call.undefined();
}

JSValueRef unhandledRejectionFn(NativeCall& call) {
  ScriptEngine& engine = ScriptEngine::current();
  // The rejection reason is the second argument; the first is the promise.
  if (!engine.exiting()) engine.reportUncaught("(in promise) " + describeException(call.ctx(), call.arg(1)));
  return call.undefined();
}

char* copyText(const std::string& text) {
  // The copy is NUL-terminated, one byte longer than the text; null when allocation fails.
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void setText(npapi::Variant& out, const std::string& text) {
  char* copy = copyText(text);
  // When the copy fails, out is left as it was, kVoid when toVariant called this.
  if (!copy) return;
  out.type = npapi::kString;
  out.value.stringValue = {copy, static_cast<std::uint32_t>(text.size())};
}

// Plug-in values for one call into the page, kept alive across it.
class PageArguments {
 public:
  PageArguments(ScriptEngine& engine, const npapi::Variant* args, std::uint32_t count) {
    held_.reserve(count);
    values_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      // Each converted value stays protected until this object goes, so the collector cannot take
      // it while the page function runs.
      held_.emplace_back(engine.context(), engine.toValue(args[i]));
      values_.push_back(held_.back().get());
    }
  }
  std::span<const JSValueRef> values() const { return values_; }

 private:
  std::vector<Protected> held_;
  std::vector<JSValueRef> values_;
};

}  // namespace

ScriptEngine& ScriptEngine::current() { return *g_current; }

ScriptEngine::ScriptEngine(Browser& browser, MainLoop& loop)
    : browser_(browser),
      loop_(loop),
      pluginObjects_(std::make_unique<PluginObjects>(*this)),
      pageObjects_(std::make_unique<PageObjects>(*this)),
      timers_(std::make_unique<PageTimers>(*this)) {
  g_current = this;
  // Checks g_current, so no exit status is read once the engine is gone.
  setEndingStatus([]() -> std::optional<int> { return g_current ? g_current->loop().exitCode() : std::nullopt; });
  ctx_ = JSGlobalContextCreate(nullptr);
  browser_.setScripting(this);
  // afterTask runs after each task of the main loop, giving back the plug-in objects finalized in
  // it.
  loop_.setAfterTask([this] { afterTask(); });
  installGlobals();
}

ScriptEngine::~ScriptEngine() {
  shutdown();
  if (g_current == this) g_current = nullptr;
}

void ScriptEngine::installGlobals() {
  JSObjectRef global = JSContextGetGlobalObject(ctx_);
  std::string error;
  // Evaluated before any page code, so it captures the built-ins unchanged; without it there is no
  // table or microtask scheduler, and the process aborts.
  JSValueRef prelude = evaluate(kPrelude, &error);
  if (!prelude || !JSValueIsObject(ctx_, prelude)) {
    std::fprintf(stderr, "qvhost: the page could not be set up: %s\n", error.c_str());
    std::abort();
  }
  JSValueRef report = JSObjectMakeFunctionWithCallback(ctx_, nullptr, native<reportFn, false>);
  // The prelude's value is a function; calling it with reportFn as `report` gives the table
  // object.
  JSValueRef table = JSObjectCallAsFunction(ctx_, JSValueToObject(ctx_, prelude, nullptr), nullptr, 1, &report, nullptr);
  JSObjectRef tableObject = JSValueToObject(ctx_, table, nullptr);
  pluginObjects_->start(tableObject);
  timers_->install(global, getObject(ctx_, tableObject, "microtask"));
  installConsole(ctx_, global);
  installPageText(*this, global);
  JSGlobalContextSetUnhandledRejectionCallback(
      ctx_, JSObjectMakeFunctionWithCallback(ctx_, nullptr, native<unhandledRejectionFn, false>), nullptr);
  // Kept as the page started, so memberNames is unaffected by a page that replaces Object.keys.
  objectKeys_ = Protected(ctx_, getMember(ctx_, getObject(ctx_, global, "Object"), "keys"));
  // Page scripts written for a browser may name the global object `window`.
  setGlobal("window", global);
}

std::optional<std::string> ScriptEngine::run(const std::string& source, const std::string& fileName) {
  const JsString script = JsString::fromWtf8(source);
  const JsString url = JsString::fromWtf8(fileName);
  // Bumped on both sides: the script may read cached values made stale earlier, and what it runs
  // leaves them stale afterwards.
  pageMayHaveRun();
  JSValueRef exception = nullptr;
  // Error positions count lines from 1, and fileName is the script's source URL.
  JSEvaluateScript(ctx_, script.get(), nullptr, url.get(), 1, &exception);
  pageMayHaveRun();
  // host.exit unwinds the script that called it; so does anything thrown
  // after it on the way out.
  if (!exception || exiting()) return std::nullopt;
  return describeException(ctx_, exception);
}

JSValueRef ScriptEngine::evaluate(const std::string& source, std::string* error) {
  const JsString script = JsString::fromWtf8(source);
  pageMayHaveRun();
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(ctx_, script.get(), nullptr, nullptr, 1, &exception);
  pageMayHaveRun();
  if (!exception) return value;
  if (error) *error = describeException(ctx_, exception);
  return nullptr;
}

std::optional<std::string> ScriptEngine::call(JSObjectRef fn, JSObjectRef self, std::span<const JSValueRef> args,
                                              JSValueRef* result) {
  // A null function gives an error text without calling into the page.
  if (!fn) return std::string("not a function");
  pageMayHaveRun();
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectCallAsFunction(ctx_, fn, self, args.size(), args.data(), &exception);
  pageMayHaveRun();
  // result is null whenever fn threw, even while exiting.
  if (result) *result = exception ? nullptr : value;
  if (!exception || exiting()) return std::nullopt;
  return describeException(ctx_, exception);
}

bool ScriptEngine::callFromPlugin(JSObjectRef fn, JSObjectRef self, const npapi::Variant* args, std::uint32_t count,
                                  npapi::Variant* result, bool construct) {
  const PageArguments page(*this, args, count);
  pageMayHaveRun();
  JSValueRef exception = nullptr;
  // self is ignored when constructing.
  JSValueRef value = construct ? JSObjectCallAsConstructor(ctx_, fn, page.values().size(), page.values().data(), &exception)
                               : JSObjectCallAsFunction(ctx_, fn, self, page.values().size(), page.values().data(), &exception);
  pageMayHaveRun();
  if (exception) {
    // A function that called host.exit has ended, which is no fault of the
    // plug-in's call: it gets nothing back, and the page script that made
    // the plug-in call ends when the call returns.
    if (exiting()) return true;
    // Inside a page call into the plug-in, the latest exception replaces any earlier one, and the
    // failed plug-in call throws it back at the page.
    if (pluginCall_) pluginCall_->thrown_ = Protected(ctx_, exception);
    else reportUncaught(describeException(ctx_, exception));
    return false;
  }
  toVariant(value, *result);
  return true;
}

std::vector<std::string> ScriptEngine::memberNames(JSObjectRef object) {
  std::vector<std::string> names;
  JSValueRef keys = nullptr;
  JSValueRef arg = object;
  // If Object.keys throws or gives no object, the list is empty.
  if (call(objectKeys_.object(), nullptr, std::span<const JSValueRef>(&arg, 1), &keys) || !keys ||
      !JSValueIsObject(ctx_, keys))
    return names;
  JSObjectRef list = JSValueToObject(ctx_, keys, nullptr);
  const double length = JSValueToNumber(ctx_, getMember(ctx_, list, "length"), nullptr);
  for (unsigned i = 0; i < length; ++i) names.push_back(stringText(ctx_, JSObjectGetPropertyAtIndex(ctx_, list, i, nullptr)));
  return names;
}

void ScriptEngine::setGlobal(const std::string& name, JSValueRef value) {
  const JsString key = JsString::fromWtf8(name);
  JSObjectSetProperty(ctx_, JSContextGetGlobalObject(ctx_), key.get(), value, kJSPropertyAttributeDontEnum, nullptr);
}

void ScriptEngine::setGlobalObject(const std::string& name, npapi::Object* object) {
  setGlobal(name, object ? pluginObjects_->wrap(object) : JSValueMakeNull(ctx_));
}

npapi::Object* ScriptEngine::windowObject() {
  if (!ctx_) return nullptr;
  return pageObjects_->make(JSContextGetGlobalObject(ctx_));
}

void ScriptEngine::reportUncaught(const std::string& message) {
  std::fprintf(stderr, "qvhost: uncaught exception: %s\n", message.c_str());
  // Only the first message is kept for uncaughtError; later ones are printed and again request
  // exit code 1.
  if (!uncaught_) uncaught_ = message;
  loop_.requestExit(1);
}

JSValueRef ScriptEngine::toValue(const npapi::Variant& v) {
  switch (v.type) {
    case npapi::kVoid:
      return JSValueMakeUndefined(ctx_);
    case npapi::kNull:
      return JSValueMakeNull(ctx_);
    case npapi::kBoolType:
      return JSValueMakeBoolean(ctx_, v.value.boolValue);
    case npapi::kInt32:
      return JSValueMakeNumber(ctx_, v.value.intValue);
    case npapi::kDouble:
      return JSValueMakeNumber(ctx_, v.value.doubleValue);
    case npapi::kString:
      // A null utf8 pointer is read as empty text.
      return makeString(ctx_, std::string_view(v.value.stringValue.utf8 ? v.value.stringValue.utf8 : "",
                                               v.value.stringValue.length));
    case npapi::kObject: {
      npapi::Object* object = v.value.objectValue;
      if (!object) return JSValueMakeNull(ctx_);
      if (PageObjects::isPageObject(object)) {
        JSObjectRef page = PageObjects::pageValue(object);
        // A page object whose page value is gone reads as undefined.
        return page ? JSValueRef(page) : JSValueMakeUndefined(ctx_);
      }
      // This retain is the reference wrap takes over, so v keeps its own, as toValue promises.
      return pluginObjects_->wrap(funcs().retainobject(object));
    }
  }
  return JSValueMakeUndefined(ctx_);
}

void ScriptEngine::toVariant(JSValueRef value, npapi::Variant& out) {
  out.type = npapi::kVoid;
  switch (JSValueGetType(ctx_, value)) {
    case kJSTypeUndefined:
    // Symbols have no NPAPI form and cross as void.
    case kJSTypeSymbol:
      return;
    case kJSTypeNull:
      out.type = npapi::kNull;
      return;
    case kJSTypeBoolean:
      out.type = npapi::kBoolType;
      out.value.boolValue = JSValueToBoolean(ctx_, value);
      return;
    case kJSTypeNumber:
      return numberVariant(JSValueToNumber(ctx_, value, nullptr), out);
    case kJSTypeString:
      return setText(out, stringText(ctx_, value));
    case kJSTypeObject: {
      if (npapi::Object* plugin = pluginObjects_->unwrap(value)) {
        out.type = npapi::kObject;
        // The added reference belongs to the receiver.
        out.value.objectValue = funcs().retainobject(plugin);
        return;
      }
      npapi::Object* page = pageObjects_->make(JSValueToObject(ctx_, value, nullptr));
      // When make gives null the value crosses as void.
      if (!page) return;
      out.type = npapi::kObject;
      out.value.objectValue = page;
      return;
    }
    default:
      // A BigInt reaches the plug-in as its decimal text, which the plug-in
      // reads as a number.
      return setText(out, displayText(ctx_, value));
  }
}

void ScriptEngine::numberVariant(double d, npapi::Variant& out) {
  // Whole numbers in range cross as integers, as browsers pass them.
  const bool whole = std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX && !(d == 0 && std::signbit(d));
  if (whole) {
    out.type = npapi::kInt32;
    out.value.intValue = static_cast<std::int32_t>(d);
  } else {
    out.type = npapi::kDouble;
    out.value.doubleValue = d;
  }
}

std::size_t ScriptEngine::keptCount() const { return pageObjects_->count(); }

std::size_t ScriptEngine::wrapperCount() const { return pluginObjects_->count(); }

void ScriptEngine::afterTask() {
  // Once shutdown has released the context this does nothing.
  if (!ctx_) return;
  pageMayHaveRun();
  // Here, outside any finalizer, the plug-in's releases may call into the page.
  pluginObjects_->releaseFinalized();
}

void ScriptEngine::shutdown() {
  if (!ctx_) return;
  // Timers and page objects go first, and the table and Object.keys are unprotected, all while the
  // context still exists to unprotect against.
  timers_->stop();
  pageObjects_->detachAll();
  pluginObjects_->stop();
  objectKeys_.reset();
  loop_.setAfterTask(nullptr);
  // Every wrapper is finalized as the context goes; their plug-in objects
  // are given back once it has.
  JSGlobalContextRelease(ctx_);
  ctx_ = nullptr;
  // forget_ is already reset, so this only gives back plug-in objects and calls no page code.
  pluginObjects_->releaseFinalized();
  browser_.setScripting(nullptr);
}

std::size_t ScriptEngine::freeUnreleasedObjects() { return PageObjects::freeShells(); }

}  // namespace qvhost
