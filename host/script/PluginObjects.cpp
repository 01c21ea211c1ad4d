/*
 * Gives the page's script plug-in objects as host objects. wrap looks a plug-in object up in the
 * page's weak table (find, keep, forget) and makes one wrapper only when none is alive. The
 * wrapper class's callbacks turn property reads, writes, deletes and listings into calls on the
 * browser's function table, and a method read becomes a methodClass_ function holding a
 * BoundMethod. Each call into the plug-in holds a PluginCall, so a page exception thrown inside it
 * can become the call's error. Finalizers only note references in finalized(); releaseFinalized
 * later gives them back and drops dead table entries.
 */
#include "host/script/PluginObjects.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "host/browser/Browser.h"
#include "host/script/JsObject.h"
#include "host/script/JsText.h"
#include "host/script/ScriptEngine.h"
#include "host/script/ScriptError.h"

namespace qvhost {

namespace {

// The function table is copied once, on first use, and every callback here shares that copy.
const npapi::BrowserFuncs& funcs() {
  static const npapi::BrowserFuncs f = Browser::functionTable();
  return f;
}

// A method read from a plug-in object: the object and the member's name.
struct BoundMethod {
  npapi::Object* object = nullptr;
  npapi::Identifier name = nullptr;
};

// The table's key for a plug-in object: its address, which a double holds
// exactly.
double keyOf(const npapi::Object* object) {
  // Each address gives one key, so find, keep and forget agree on it; an address reused after its
  // object went yields the same key again.
  return static_cast<double>(reinterpret_cast<std::uintptr_t>(object));
}

npapi::Object* pluginObjectOf(JSObjectRef wrapper) { return static_cast<npapi::Object*>(JSObjectGetPrivate(wrapper)); }

// Page names as NPAPI identifiers: array indices as integers, as browsers
// pass them.
npapi::Identifier identifierFor(Browser& browser, JSStringRef name) {
  // The retain is for the JsString, which releases it, so name stays the caller's.
  const JsString text = JsString::adopt(JSStringRetain(name));
  std::int32_t index = 0;
  // For example "2" reaches the plug-in as the integer identifier 2, while "length" reaches it as
  // a string identifier.
  if (isArrayIndex(text.units(), index)) return browser.intIdentifier(index);
  return browser.stringIdentifier(text.wtf8());
}

// A failed call: the page's own exception when a page function the
// plug-in called threw during it (the page sees where its code failed),
// else the plug-in's exception, or the fallback text.
[[noreturn]] void raisePluginError(const ScriptEngine::PluginCall& call, Browser& browser,
                                   const std::string& fallback) {
  // Taken first, so the plug-in's exception is consumed even when the page's exception is the one
  // thrown, and it cannot linger into a later call.
  const auto message = browser.takeException();
  // callFromPlugin stores a page function's throw in the innermost PluginCall, so a value here
  // means page code threw while this call was in the plug-in.
  if (JSValueRef thrown = call.pageException())
    throw ScriptError{ErrorKind::Error, {}, Protected(ScriptEngine::current().context(), thrown)};
  raise(ErrorKind::Error, message ? *message : fallback);
}

// Page arguments as NPAPI values for one call, given back after it.
class VariantArguments {
 public:
  VariantArguments(ScriptEngine& engine, std::span<const JSValueRef> args) : values_(args.size()) {
    // toVariant copies strings and retains objects, so each slot needs the release the destructor
    // gives.
    for (std::size_t i = 0; i < args.size(); ++i) engine.toVariant(args[i], values_[i]);
  }
  ~VariantArguments() {
    for (auto& v : values_) funcs().releasevariantvalue(&v);
  }
  VariantArguments(const VariantArguments&) = delete;
  VariantArguments& operator=(const VariantArguments&) = delete;

  const npapi::Variant* data() const { return values_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(values_.size()); }

 private:
  std::vector<npapi::Variant> values_;
};

// The page value of a result the page now owns; the result is given back.
JSValueRef adoptResult(ScriptEngine& engine, npapi::Variant& result) {
  // The guard releases the plug-in's result even if toValue throws; toValue takes its own
  // references, so the page value outlives the variant.
  struct Release {
    npapi::Variant& v;
    ~Release() { funcs().releasevariantvalue(&v); }
  } release{result};
  return engine.toValue(result);
}

JSValueRef callMethod(NativeCall& call) {
  const auto* method = static_cast<const BoundMethod*>(JSObjectGetPrivate(call.function()));
  // Without a BoundMethod or its object the function cannot reach the plug-in, and the page gets a
  // TypeError.
  if (!method || !method->object) raise(ErrorKind::TypeError, "the plug-in object is gone");
  ScriptEngine& engine = ScriptEngine::current();
  // The plug-in may call page code during the invoke, so anything cached against the old epoch is
  // marked stale.
  engine.pageMayHaveRun();
  Browser& browser = engine.browser();
  npapi::Variant result{};
  // Made before invoke, so it is the innermost PluginCall while the plug-in runs and receives any
  // page exception.
  const ScriptEngine::PluginCall inCall(engine);
  bool ok = false;
  {
    // The arguments are given back at the end of this block, before the result is looked at, so
    // every path out below already has them released.
    const VariantArguments args(engine, call.args());
    // Clears whatever exception an earlier call left, so the one read on failure belongs to this
    // invoke.
    browser.takeException();
    ok = funcs().invoke(browser.npp(), method->object, method->name, args.data(), args.size(), &result);
  }
  if (engine.exiting()) {
    // A page function the plug-in called asked to exit: the script that
    // called the plug-in ends too.
    if (ok) funcs().releasevariantvalue(&result);
    refuseWhenEnding();
  }
  if (!ok) raisePluginError(inCall, browser, "Error calling method on NPObject");
  return adoptResult(engine, result);
}

void finalizeMethod(JSObjectRef function) {
  // The unique_ptr frees the BoundMethod when the finalizer returns; the object's reference is
  // only noted, with wrapper false, so no table entry or live count is touched.
  const std::unique_ptr<BoundMethod> method(static_cast<BoundMethod*>(JSObjectGetPrivate(function)));
  if (method && method->object) ScriptEngine::current().pluginObjects().finalized(method->object, false);
}

// --- the wrapper class ----------------------------------------------------

bool wrapperHas(JSContextRef, JSObjectRef wrapper, JSStringRef name) {
  npapi::Object* object = pluginObjectOf(wrapper);
  if (!object) return false;
  ScriptEngine& engine = ScriptEngine::current();
  engine.pageMayHaveRun();
  Browser& browser = engine.browser();
  const npapi::Identifier id = identifierFor(browser, name);
  // A name is present when the plug-in reports it as either a property or a method.
  return funcs().hasproperty(browser.npp(), object, id) || funcs().hasmethod(browser.npp(), object, id);
}

JSValueRef wrapperGet(JSContextRef ctx, JSObjectRef wrapper, JSStringRef name, JSValueRef* exception) {
  npapi::Object* object = pluginObjectOf(wrapper);
  if (!object) return nullptr;
  try {
    refuseWhenEnding();
    ScriptEngine& engine = ScriptEngine::current();
    engine.pageMayHaveRun();
    Browser& browser = engine.browser();
    const npapi::Identifier id = identifierFor(browser, name);
    // Methods are checked first, so a name that is both reads as a bound function; each read makes
    // a new function object.
    if (funcs().hasmethod(browser.npp(), object, id)) return engine.pluginObjects().bindMethod(object, id);
    // Returning null with no exception lets the engine carry on with its normal lookup for names
    // the plug-in lacks.
    if (!funcs().hasproperty(browser.npp(), object, id)) return nullptr;
    npapi::Variant result{};
    browser.takeException();
    const ScriptEngine::PluginCall inCall(engine);
    if (!funcs().getproperty(browser.npp(), object, id, &result))
      raisePluginError(inCall, browser, "Error reading " + Browser::identifierText(id));
    return adoptResult(engine, result);
  } catch (...) {
    // Any C++ exception, a ScriptError holding the page's own value included, becomes this read's
    // page exception.
    setException(ctx, exception, std::current_exception());
    return nullptr;
  }
}

bool wrapperSet(JSContextRef ctx, JSObjectRef wrapper, JSStringRef name, JSValueRef value, JSValueRef* exception) {
  npapi::Object* object = pluginObjectOf(wrapper);
  if (!object) return false;
  try {
    refuseWhenEnding();
    ScriptEngine& engine = ScriptEngine::current();
    engine.pageMayHaveRun();
    Browser& browser = engine.browser();
    const npapi::Identifier id = identifierFor(browser, name);
    const ScriptEngine::PluginCall inCall(engine);
    bool ok = false;
    {
      const VariantArguments arg(engine, std::span<const JSValueRef>(&value, 1));
      browser.takeException();
      ok = funcs().setproperty(browser.npp(), object, id, arg.data());
    }
    if (!ok) raisePluginError(inCall, browser, "Error setting " + Browser::identifierText(id));
  } catch (...) {
    setException(ctx, exception, std::current_exception());
  }
  // Returning true marks the write as handled, so nothing is stored on the wrapper itself, whether
  // the plug-in took the value or failed.
  return true;
}

bool wrapperDelete(JSContextRef, JSObjectRef wrapper, JSStringRef name, JSValueRef*) {
  npapi::Object* object = pluginObjectOf(wrapper);
  if (!object) return false;
  ScriptEngine& engine = ScriptEngine::current();
  engine.pageMayHaveRun();
  Browser& browser = engine.browser();
  // The plug-in's answer becomes the result of the page's delete.
  return funcs().removeproperty(browser.npp(), object, identifierFor(browser, name));
}

void wrapperNames(JSContextRef, JSObjectRef wrapper, JSPropertyNameAccumulatorRef names) {
  npapi::Object* object = pluginObjectOf(wrapper);
  if (!object) return;
  ScriptEngine& engine = ScriptEngine::current();
  engine.pageMayHaveRun();
  npapi::Identifier* ids = nullptr;
  std::uint32_t count = 0;
  // On failure the page sees no names; on success the plug-in has allocated ids, which the free
  // below gives back.
  if (!funcs().enumerate(engine.browser().npp(), object, &ids, &count)) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    const JsString name = JsString::fromWtf8(Browser::identifierText(ids[i]));
    JSPropertyNameAccumulatorAddName(names, name.get());
  }
  std::free(ids);
}

void finalizeWrapper(JSObjectRef wrapper) {
  if (npapi::Object* object = pluginObjectOf(wrapper)) ScriptEngine::current().pluginObjects().finalized(object, true);
}

JSValueRef callTableFunction(JSContextRef ctx, const Protected& fn, std::span<const JSValueRef> args) {
  JSValueRef exception = nullptr;
  JSValueRef result = JSObjectCallAsFunction(ctx, fn.object(), nullptr, args.size(), args.data(), &exception);
  // A throw from a table function is dropped and reads as no result.
  return exception ? nullptr : result;
}

Protected member(JSContextRef ctx, JSObjectRef object, const char* name) {
  return Protected(ctx, getMember(ctx, object, name));
}

}  // namespace

PluginObjects::PluginObjects(ScriptEngine& engine) : engine_(engine) {
  JSClassDefinition wrapper = kJSClassDefinitionEmpty;
  wrapper.className = "Plugin";
  wrapper.hasProperty = wrapperHas;
  wrapper.getProperty = wrapperGet;
  wrapper.setProperty = wrapperSet;
  wrapper.deleteProperty = wrapperDelete;
  wrapper.getPropertyNames = wrapperNames;
  wrapper.finalize = finalizeWrapper;
  wrapperClass_ = JSClassCreate(&wrapper);

  JSClassDefinition method = kJSClassDefinitionEmpty;
  method.className = "Function";
  method.callAsFunction = native<callMethod>;
  method.finalize = finalizeMethod;
  methodClass_ = JSClassCreate(&method);
}

PluginObjects::~PluginObjects() {
  JSClassRelease(wrapperClass_);
  JSClassRelease(methodClass_);
}

void PluginObjects::start(JSObjectRef table) {
  JSContextRef ctx = engine_.context();
  find_ = member(ctx, table, "find");
  keep_ = member(ctx, table, "keep");
  forget_ = member(ctx, table, "forget");
  // Bound methods are functions to the page: call, apply and bind work on
  // them.  They share one prototype, which inherits the page's functions'.
  JSObjectRef sample = JSObjectMake(ctx, methodClass_, nullptr);
  // The sample exists only to reach the prototype every methodClass_ object gets; changing that
  // prototype once reaches every bound method, made before or after.
  JSValueRef shared = JSObjectGetPrototype(ctx, sample);
  const Protected function = member(ctx, JSContextGetGlobalObject(ctx), "Function");
  const Protected functionPrototype = member(ctx, function.object(), "prototype");
  if (JSValueIsObject(ctx, shared))
    JSObjectSetPrototype(ctx, JSValueToObject(ctx, shared, nullptr), functionPrototype.get());
}

JSValueRef PluginObjects::callTable(const Protected& fn, std::span<const JSValueRef> args) {
  if (!fn) return nullptr;
  return callTableFunction(engine_.context(), fn, args);
}

JSObjectRef PluginObjects::wrap(npapi::Object* object) {
  JSContextRef ctx = engine_.context();
  JSValueRef key = JSValueMakeNumber(ctx, keyOf(object));
  // find gives undefined when the key is unknown or its weak reference has been cleared; a new
  // wrapper is then made.
  JSValueRef known = callTable(find_, std::span<const JSValueRef>(&key, 1));
  // The class check also turns away any other value the table gives back.
  if (known && JSValueIsObjectOfClass(ctx, known, wrapperClass_)) {
    // The wrapper already holds its own reference.
    funcs().releaseobject(object);
    return JSValueToObject(ctx, known, nullptr);
  }
  // The wrapper keeps the plug-in object as private data; this is the reference the caller handed
  // over, given back only after the wrapper is finalized.
  JSObjectRef wrapper = JSObjectMake(ctx, wrapperClass_, object);
  {
    const std::lock_guard lock(mutex_);
    // live_ is shared with finalized(), which the collector's finalizers call, so it changes only
    // under the lock.
    ++live_;
  }
  const JSValueRef entry[] = {key, wrapper};
  // keep stores a weak reference, so the table does not keep the wrapper alive; a later wrap of
  // the same object finds it while the page can still reach it.
  callTable(keep_, entry);
  return wrapper;
}

JSObjectRef PluginObjects::bindMethod(npapi::Object* object, npapi::Identifier name) {
  // The retain gives the method a reference of its own, apart from the wrapper's, so the method
  // still works after the wrapper is collected.
  auto method = std::make_unique<BoundMethod>(BoundMethod{funcs().retainobject(object), name});
  JSObjectRef function = JSObjectMake(engine_.context(), methodClass_, method.get());
  method.release();  // the function owns it now; its finalizer frees it
  return function;
}

npapi::Object* PluginObjects::unwrap(JSValueRef value) const {
  JSContextRef ctx = engine_.context();
  // Only wrapperClass_ objects pass: a bound method or a page object gives null.
  if (!JSValueIsObjectOfClass(ctx, value, wrapperClass_)) return nullptr;
  return pluginObjectOf(JSValueToObject(ctx, value, nullptr));
}

void PluginObjects::finalized(npapi::Object* object, bool wrapper) {
  const std::lock_guard lock(mutex_);
  // Every finalized wrapper or method adds one reference to give back; only wrappers have a table
  // entry and count in live_.
  toRelease_.push_back(object);
  if (!wrapper) return;
  deadWrappers_.push_back(object);
  --live_;
}

void PluginObjects::releaseFinalized() {
  std::vector<npapi::Object*> release;
  std::vector<npapi::Object*> dead;
  {
    const std::lock_guard lock(mutex_);
    // Swapping the lists out lets the releases and table calls run without the lock; notes made
    // meanwhile wait for the next round.
    release.swap(toRelease_);
    dead.swap(deadWrappers_);
  }
  // After stop() forget_ is empty, so no table calls are made, but the references are still given
  // back.
  if (forget_) {
    JSContextRef ctx = engine_.context();
    for (const npapi::Object* object : dead) {
      JSValueRef key = JSValueMakeNumber(ctx, keyOf(object));
      // forget removes an entry only when its weak reference is already empty, so a new wrapper
      // kept since then under a reused address stays findable.
      callTable(forget_, std::span<const JSValueRef>(&key, 1));
    }
  }
  // The plug-in may let go of page objects as its objects go.
  for (npapi::Object* object : release) funcs().releaseobject(object);
}

// Unprotects the table functions while the context still exists; callTable then does nothing and
// gives null.
void PluginObjects::stop() {
  find_.reset();
  keep_.reset();
  forget_.reset();
}

std::size_t PluginObjects::count() const {
  const std::lock_guard lock(mutex_);
  return live_;
}

}  // namespace qvhost
