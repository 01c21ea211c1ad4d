/*
 * Bridges a Duktape heap and an NPAPI plug-in in both directions. Plug-in objects reach the page
 * as proxies whose traps call the plug-in through the browser's function table. Page values handed
 * to the plug-in become PageObjects whose class functions push the kept value back onto the heap
 * and act on it. Kept values live in a stash table keyed by id, each one holding work on the main
 * loop until it is released. The page also gets console, setTimeout and clearTimeout. Every C
 * callback reaches its engine through one global pointer, which the constructor sets and shutdown
 * clears.
 */
#include "host/ScriptEngine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "host/ScriptError.h"
#include "platform/fb/npapi/Wtf8.h"

namespace qvhost {

namespace {

// The one live engine; Duktape callbacks and NPAPI class functions have no user pointer, so they
// all reach the engine through this.
ScriptEngine* g_engine = nullptr;

// Property on a proxy target that holds the raw plug-in object pointer; cleared to null by the
// finalizer.
constexpr const char* kNpKey = "\xFF" "np";          // plug-in object on a proxy's target
// This key and the next are stored on each method function made by trapGet, so callMethod knows
// which object and member to invoke.
constexpr const char* kTargetKey = "\xFF" "target";  // a method's proxy target
constexpr const char* kNameKey = "\xFF" "name";      // a method's member name
// Stash property naming the table of kept page values, keyed by their id as a decimal string.
constexpr const char* kRefsKey = "refs";
constexpr const char* kHandlerKey = "npHandler";

// The table is fetched once, on first use, and shared by every call after.
const npapi::BrowserFuncs& funcs() {
  static const npapi::BrowserFuncs f = Browser::functionTable();
  return f;
}

// Fatal handler given to duk_create_heap; it never returns to the engine.
void fatal(void*, const char* message) {
  std::fprintf(stderr, "qvhost: script engine failure: %s\n", message ? message : "unknown");
  std::abort();
}

// --- plug-in objects seen from the page ----------------------------------

npapi::Object* pluginObjectAt(duk_context* ctx, duk_idx_t index) {
  // Gives null for non-objects, and for objects with no pointer under kNpKey, such as page objects
  // or a target whose finalizer has run.
  if (!duk_is_object(ctx, index)) return nullptr;
  duk_get_prop_string(ctx, index, kNpKey);
  auto* object = static_cast<npapi::Object*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return object;
}

[[noreturn]] void throwPluginError(duk_context*, const std::string& fallback) {
  // Uses the exception the plug-in set during the failed call when there is one, otherwise the
  // fallback text; raise does not return.
  const auto message = g_engine->browser().takeException();
  raise(DUK_ERR_ERROR, wtf8ToEngine(message ? *message : fallback));
}

std::string keyName(duk_context* ctx, duk_idx_t index) {
  duk_size_t size = 0;
  // A null text, as for a non-string key, becomes an empty name.
  const char* text = duk_get_lstring(ctx, index, &size);
  return engineToWtf8(std::string_view(text ? text : "", size));
}

// Arguments from the page, converted for one call and released after it.
class Arguments {
 public:
  // A negative count gives no values. Each value is converted from the stack, starting at index
  // first.
  Arguments(duk_idx_t first, duk_idx_t count) : values_(std::size_t(std::max(count, 0))) {
    for (duk_idx_t i = 0; i < count; ++i) g_engine->toVariant(first + i, values_[std::size_t(i)]);
  }
  // Releases every converted variant, so strings and retained objects made for the call do not
  // outlive it.
  ~Arguments() {
    for (auto& v : values_) funcs().releasevariantvalue(&v);
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  const npapi::Variant* data() const { return values_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(values_.size()); }

 private:
  std::vector<npapi::Variant> values_;
};

// Pushes the page value of a result the page now owns, and releases it.
void pushResult(npapi::Variant& result) {
  // Only for results the caller owns: the release after pushing drops the caller's share, and the
  // wrapper or copy on the stack keeps what it needs.
  g_engine->pushValue(result);
  funcs().releasevariantvalue(&result);
}

duk_ret_t callMethod(duk_context* ctx) {
  // Every stack slot is a page argument, because the function was pushed with DUK_VARARGS.
  const duk_idx_t nargs = duk_get_top(ctx);
  // Stack becomes [args..., function, target]; the name is then read from the function at -2, and
  // all three are popped.
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kTargetKey);
  npapi::Object* object = pluginObjectAt(ctx, -1);
  duk_get_prop_string(ctx, -2, kNameKey);
  const std::string name = keyName(ctx, -1);
  duk_pop_3(ctx);
  if (!object) raise(DUK_ERR_TYPE_ERROR, "the plug-in object is gone");
  npapi::Variant result{};
  bool ok = false;
  {
    // The braces end the arguments' life, releasing them before any error is raised below.
    Arguments args(0, nargs);
    // Clears any stale exception, so an error message read after the call belongs to this call.
    g_engine->browser().takeException();
    ok = funcs().invoke(g_engine->browser().npp(), object, g_engine->browser().stringIdentifier(name), args.data(),
                        args.size(), &result);
  }
  // Runs before the exit check, so a failed invoke reports the plug-in's error even while exiting.
  if (!ok) throwPluginError(ctx, "Error calling method on NPObject");
  if (g_engine->exiting()) {
    // A page function the plug-in called asked to exit: the script that
    // called the plug-in ends too.
    funcs().releasevariantvalue(&result);
    raise(DUK_ERR_ERROR, "host.exit");
  }
  // The result is pushed and then released; the wrapper keeps its own reference.
  pushResult(result);
  return 1;
}

duk_ret_t pluginToString(duk_context* ctx) {
  duk_push_string(ctx, "[object Plugin]");
  return 1;
}

// Proxy traps: (target, key, ...).
duk_ret_t trapGet(duk_context* ctx) {
  // Index 0 is the proxy target; index 1 is the key, which may be a symbol.
  npapi::Object* object = pluginObjectAt(ctx, 0);
  if (!object || !duk_is_string(ctx, 1)) return 0;
  const std::string name = keyName(ctx, 1);
  Browser& browser = g_engine->browser();
  const npapi::Identifier id = browser.stringIdentifier(name);
  // Methods win over properties: a member that is both reads as a function. Each read makes a new
  // function carrying the target and name.
  if (funcs().hasmethod(browser.npp(), object, id)) {
    duk_push_c_function(ctx, guarded<callMethod>, DUK_VARARGS);
    duk_dup(ctx, 0);
    duk_put_prop_string(ctx, -2, kTargetKey);
    duk_dup(ctx, 1);
    duk_put_prop_string(ctx, -2, kNameKey);
    return 1;
  }
  if (funcs().hasproperty(browser.npp(), object, id)) {
    npapi::Variant result{};
    browser.takeException();
    if (!funcs().getproperty(browser.npp(), object, id, &result)) throwPluginError(ctx, "Error reading " + name);
    pushResult(result);
    return 1;
  }
  // Only reached when the plug-in has no member of that name, so a plug-in toString still wins.
  if (name == "toString") {
    duk_push_c_function(ctx, pluginToString, 0);
    return 1;
  }
  // Returning 0 gives undefined for unknown names and symbol keys.
  return 0;
}

duk_ret_t trapSet(duk_context* ctx) {
  npapi::Object* object = pluginObjectAt(ctx, 0);
  if (!object || !duk_is_string(ctx, 1)) raise(DUK_ERR_TYPE_ERROR, "cannot set this key");
  const std::string name = keyName(ctx, 1);
  Browser& browser = g_engine->browser();
  bool ok = false;
  {
    // The set trap receives (target, key, value, receiver), so the value is the single argument at
    // index 2.
    Arguments value(2, 1);
    browser.takeException();
    ok = funcs().setproperty(browser.npp(), object, browser.stringIdentifier(name), value.data());
  }
  if (!ok) throwPluginError(ctx, "Error setting " + name);
  // Reports success to the proxy; plug-in failures have already thrown above.
  duk_push_true(ctx);
  return 1;
}

// The identifier of the string key at index 1; null for symbols.
npapi::Identifier stringKey(duk_context* ctx) {
  return duk_is_string(ctx, 1) ? g_engine->browser().stringIdentifier(keyName(ctx, 1)) : nullptr;
}

duk_ret_t trapHas(duk_context* ctx) {
  npapi::Object* object = pluginObjectAt(ctx, 0);
  const npapi::Identifier id = stringKey(ctx);
  const npapi::NPP npp = g_engine->browser().npp();
  // False for symbol keys and cleared targets; otherwise true when the plug-in has the name as a
  // property or as a method.
  duk_push_boolean(ctx, object && id && (funcs().hasproperty(npp, object, id) || funcs().hasmethod(npp, object, id)));
  return 1;
}

duk_ret_t trapDelete(duk_context* ctx) {
  npapi::Object* object = pluginObjectAt(ctx, 0);
  const npapi::Identifier id = stringKey(ctx);
  duk_push_boolean(ctx, object && id && funcs().removeproperty(g_engine->browser().npp(), object, id));
  return 1;
}

std::vector<std::string> memberNames(npapi::Object* object) {
  npapi::Identifier* ids = nullptr;
  std::uint32_t count = 0;
  std::vector<std::string> names;
  // On failure the result is empty. On success the plug-in's id array is converted to names and
  // then freed here with std::free.
  if (!funcs().enumerate(g_engine->browser().npp(), object, &ids, &count)) return names;
  for (std::uint32_t i = 0; i < count; ++i) names.push_back(Browser::identifierText(ids[i]));
  std::free(ids);
  return names;
}

duk_ret_t trapOwnKeys(duk_context* ctx) {
  npapi::Object* object = pluginObjectAt(ctx, 0);
  // Always gives an array, empty when the target no longer holds a plug-in object.
  duk_push_array(ctx);
  if (!object) return 1;
  duk_uarridx_t i = 0;
  // Serves both the ownKeys and the enumerate traps, so for-in and Object.keys see the same
  // plug-in member list.
  for (const std::string& name : memberNames(object)) {
    duk_push_string(ctx, wtf8ToEngine(name).c_str());
    duk_put_prop_index(ctx, -2, i++);
  }
  return 1;
}

duk_ret_t finalizePluginObject(duk_context* ctx) {
  // Index 0 is the target being collected.
  duk_get_prop_string(ctx, 0, kNpKey);
  auto* object = static_cast<npapi::Object*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  if (!object) return 0;
  // Clears the pointer before releasing, so a second run of the finalizer finds null and does
  // nothing.
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kNpKey);
  // The map entry goes first, so a later push of the same plug-in object builds a new wrapper
  // rather than reusing a dead pointer.
  g_engine->forgetWrapper(object);
  funcs().releaseobject(object);
  return 0;
}

// --- page values seen from the plug-in -----------------------------------

ScriptEngine::PageObject* pageObject(npapi::Object* obj);

}  // namespace

// An NPAPI object standing for one kept page value. engine is null once its heap is destroyed; id
// names the kept value in the stash.
struct ScriptEngine::PageObject : npapi::Object {
  ScriptEngine* engine = nullptr;
  std::uint64_t id = 0;
};

namespace {

ScriptEngine::PageObject* pageObject(npapi::Object* obj) { return static_cast<ScriptEngine::PageObject*>(obj); }

// Called through createobject with g_pageClass. toVariant fills in engine and id afterwards.
npapi::Object* poAllocate(npapi::NPP, npapi::Class*) { return new ScriptEngine::PageObject(); }

// Page objects the plug-in still held when their page went.
std::set<ScriptEngine::PageObject*>& shells() {
  // Holds objects whose engine has shut down while the plug-in still referenced them, until they
  // are deallocated or freeUnreleasedObjects deletes them.
  static std::set<ScriptEngine::PageObject*> s;
  return s;
}

void poDeallocate(npapi::Object* obj) {
  ScriptEngine::PageObject* o = pageObject(obj);
  // While the heap lives, freeing the object also frees its kept page value and work hold; a shell
  // only has to leave the shell set.
  if (o->engine) {
    o->engine->release(o->id);
    o->engine->pageObjects().erase(o);
  } else {
    shells().erase(o);
  }
  delete o;
}

// Pushes the page value behind obj; false when the page has gone.
bool pushTarget(npapi::Object* obj) {
  // When the page has gone, every class function below returns false without touching the heap.
  const ScriptEngine::PageObject* o = pageObject(obj);
  if (!o->engine) return false;
  o->engine->pushKept(o->id);
  return true;
}

void reportCallbackError(const std::string& error) {
  std::fprintf(stderr, "qvhost: a page function called by the plug-in threw: %s\n", error.c_str());
}

// Calls [function, this, args...] already on the stack; fills result.
bool finishCall(duk_context* ctx, std::uint32_t count, npapi::Variant* result) {
  // The stack holds [function, this, count arguments]; duk_pcall_method replaces all of them with
  // the result or the error.
  if (duk_pcall_method(ctx, static_cast<duk_idx_t>(count)) != DUK_EXEC_SUCCESS) {
    // A function that called host.exit has ended, which is no fault of the
    // plug-in's call: it gets nothing back, and the page script that made
    // the plug-in call ends when the call returns.
    const bool exited = g_engine->exiting();
    if (!exited) reportCallbackError(duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
    // After an exit the plug-in sees success, with result left as the caller set it.
    return exited;
  }
  // The plug-in owns the converted result, as NPAPI callers do.
  g_engine->toVariant(-1, *result);
  duk_pop(ctx);
  return true;
}

void pushArguments(const npapi::Variant* args, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) g_engine->pushValue(args[i]);
}

// A member name as the engine's key: integer identifiers (array indices)
// as numbers, which the engine looks up without making a string.
void pushKey(duk_context* ctx, npapi::Identifier name) {
  // Integer identifiers come from array indexes; for example identifier 3 pushes the number 3,
  // which reads element 3 of an array.
  if (!Browser::isStringIdentifier(name)) {
    duk_push_int(ctx, Browser::identifierInt(name));
    return;
  }
  const std::string key = wtf8ToEngine(Browser::identifierText(name));
  duk_push_lstring(ctx, key.data(), key.size());
}

bool poHasMethod(npapi::Object* obj, npapi::Identifier name) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  // The name is read as text and looked up on the target, which stays at -2 below the value; both
  // are popped after the callable check.
  duk_get_prop_string(ctx, -1, wtf8ToEngine(Browser::identifierText(name)).c_str());
  const bool callable = duk_is_callable(ctx, -1);
  duk_pop_2(ctx);
  return callable;
}

bool poInvoke(npapi::Object* obj, npapi::Identifier name, const npapi::Variant* args, std::uint32_t count,
              npapi::Variant* result) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  duk_get_prop_string(ctx, -1, wtf8ToEngine(Browser::identifierText(name)).c_str());
  // Stack [target, member] becomes [member, target], so the target is the this of the call.
  duk_swap_top(ctx, -2);  // [function, this]
  pushArguments(args, count);
  return finishCall(ctx, count, result);
}

bool poInvokeDefault(npapi::Object* obj, const npapi::Variant* args, std::uint32_t count, npapi::Variant* result) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  // The target itself is called, with undefined as this.
  duk_push_undefined(ctx);
  pushArguments(args, count);
  return finishCall(ctx, count, result);
}

bool poHasProperty(npapi::Object* obj, npapi::Identifier name) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  pushKey(ctx, name);
  // duk_has_prop consumes the key, so the single pop removes the target.
  const bool has = duk_has_prop(ctx, -2);
  duk_pop(ctx);
  return has;
}

bool poGetProperty(npapi::Object* obj, npapi::Identifier name, npapi::Variant* result) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  pushKey(ctx, name);
  // Replaces the key with the value, undefined for a missing member; the value and the target are
  // then popped.
  duk_get_prop(ctx, -2);
  g_engine->toVariant(-1, *result);
  duk_pop_2(ctx);
  return true;
}

bool poSetProperty(npapi::Object* obj, npapi::Identifier name, const npapi::Variant* value) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  pushKey(ctx, name);
  g_engine->pushValue(*value);
  // Stack [target, key, value]: the put consumes key and value, and the pop removes the target.
  duk_put_prop(ctx, -3);
  duk_pop(ctx);
  return true;
}

bool poRemoveProperty(npapi::Object* obj, npapi::Identifier name) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  pushKey(ctx, name);
  // The delete consumes the key; the result of the delete is not passed on, so success is reported
  // whenever the page exists.
  duk_del_prop(ctx, -2);
  duk_pop(ctx);
  return true;
}

bool poEnumerate(npapi::Object* obj, npapi::Identifier** names, std::uint32_t* count) {
  *names = nullptr;
  *count = 0;
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  std::vector<npapi::Identifier> ids;
  // Only own properties are listed. Each key is turned into a string identifier, so array indexes
  // come back as names such as "0" rather than integers.
  duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
  while (duk_next(ctx, -1, 0)) {
    ids.push_back(g_engine->browser().stringIdentifier(keyName(ctx, -1)));
    duk_pop(ctx);
  }
  // Pops the enumerator and the target.
  duk_pop_2(ctx);
  // An empty object gives success with a null array and a count of zero.
  if (ids.empty()) return true;
  *names = static_cast<npapi::Identifier*>(std::malloc(ids.size() * sizeof(npapi::Identifier)));
  if (!*names) return false;
  std::memcpy(*names, ids.data(), ids.size() * sizeof(npapi::Identifier));
  *count = static_cast<std::uint32_t>(ids.size());
  return true;
}

bool poConstruct(npapi::Object* obj, const npapi::Variant* args, std::uint32_t count, npapi::Variant* result) {
  if (!pushTarget(obj)) return false;
  duk_context* ctx = g_engine->context();
  pushArguments(args, count);
  // The target is the constructor below the arguments; a throw is logged and reported as failure,
  // with no exit check as in finishCall.
  if (duk_pnew(ctx, static_cast<duk_idx_t>(count)) != DUK_EXEC_SUCCESS) {
    reportCallbackError(duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
    return false;
  }
  g_engine->toVariant(-1, *result);
  duk_pop(ctx);
  return true;
}

// Fields follow the NPAPI class order; the null slot is invalidate, which page objects do not
// implement.
npapi::Class g_pageClass = {npapi::kClassStructVersion, poAllocate, poDeallocate, nullptr, poHasMethod, poInvoke,
                            poInvokeDefault, poHasProperty, poGetProperty, poSetProperty, poRemoveProperty,
                            poEnumerate, poConstruct};

// --- page globals ---------------------------------------------------------

void writeArguments(duk_context* ctx, std::FILE* out) {
  const duk_idx_t n = duk_get_top(ctx);
  std::string line;
  // Each argument is converted with the safe string conversion, so a throwing toString cannot
  // escape; arguments are joined by single spaces.
  for (duk_idx_t i = 0; i < n; ++i) {
    if (i) line += ' ';
    duk_size_t size = 0;
    const char* text = duk_safe_to_lstring(ctx, i, &size);
    line += engineToWtf8(std::string_view(text, size));
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
  // Flushes each line so page output keeps its order with the host's own stderr messages.
  std::fflush(out);
}

duk_ret_t consoleLog(duk_context* ctx) {
  writeArguments(ctx, stdout);
  return 0;
}

duk_ret_t consoleError(duk_context* ctx) {
  writeArguments(ctx, stderr);
  return 0;
}

// Maps a timer id to the kept id of its [function, args...] array, so clearTimeout can release the
// array.
std::map<std::uint64_t, std::uint64_t>& timerCallbacks() {
  static std::map<std::uint64_t, std::uint64_t> m;
  return m;
}

duk_ret_t setTimeoutFn(duk_context* ctx) {
  if (!duk_is_callable(ctx, 0)) raise(DUK_ERR_TYPE_ERROR, "setTimeout needs a function");
  // A missing or non-number delay counts as 0.
  const double ms = duk_is_number(ctx, 1) ? duk_get_number(ctx, 1) : 0;
  // [fn, delay, args...] kept as one array: the call and its arguments.
  const duk_idx_t n = duk_get_top(ctx);
  // Builds [fn, args...] by skipping the delay; for example setTimeout(f, 10, a, b) keeps [f, a,
  // b].
  duk_push_array(ctx);
  duk_dup(ctx, 0);
  duk_put_prop_index(ctx, -2, 0);
  for (duk_idx_t i = 2; i < n; ++i) {
    duk_dup(ctx, i);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i - 1));
  }
  ScriptEngine* engine = g_engine;
  const std::uint64_t kept = engine->keep(-1);
  // NaN, infinities and non-positive delays become 0; fractions are truncated, so 2.7 waits 2 ms.
  const auto delay = std::chrono::milliseconds(std::isfinite(ms) && ms > 0 ? static_cast<std::int64_t>(ms) : 0);
  // The lambda captures the engine directly rather than reading the global later.
  const std::uint64_t id = engine->loop().addTimer(delay, [engine, kept] {
    duk_context* c = engine->context();
    engine->pushKept(kept);
    // For [f, a, b] the count is 3. Each pass reads element i from the array, which sits at -1-i
    // after i elements have been pushed.
    const auto count = static_cast<duk_idx_t>(duk_get_length(c, -1));
    for (duk_idx_t i = 0; i < count; ++i) duk_get_prop_index(c, -1 - i, static_cast<duk_uarridx_t>(i));
    // Leaves f, a and b on the stack for call, with count-1 = 2 arguments.
    duk_remove(c, -1 - count);  // the array
    // Released before the call; the elements already on the stack keep the function and its
    // arguments alive.
    engine->release(kept);
    // An error that escapes a timer stops the host through reportUncaught, unless the page is
    // exiting, in which case call gives no error.
    if (const auto error = engine->call(count - 1)) engine->reportUncaught(*error);
    // Pops the call's result or error, which call leaves on the stack either way.
    duk_pop(c);
  });
  timerCallbacks()[id] = kept;
  duk_push_number(ctx, static_cast<double>(id));
  return 1;
}

duk_ret_t clearTimeoutFn(duk_context* ctx) {
  // Non-number ids and ids not in the map are ignored without error.
  if (!duk_is_number(ctx, 0)) return 0;
  const auto id = static_cast<std::uint64_t>(duk_get_number(ctx, 0));
  const auto it = timerCallbacks().find(id);
  if (it == timerCallbacks().end()) return 0;
  g_engine->loop().cancelTimer(id);
  // Releasing the kept array also gives back the loop work that keep took.
  g_engine->release(it->second);
  timerCallbacks().erase(it);
  return 0;
}

// Puts the function on the object at the top of the stack, leaving that object in place.
void putFunction(duk_context* ctx, const char* name, duk_c_function fn, duk_idx_t nargs) {
  duk_push_c_function(ctx, fn, nargs);
  duk_put_prop_string(ctx, -2, name);
}

}  // namespace

std::string engineToWtf8(std::string_view engineText) {
  // Both conversions pass through the wide form, so one UTF-16 unit at a time maps between the
  // engine's CESU-8 and WTF-8.
  return FB::Npapi::wideToWtf8(FB::Npapi::wtf8ToWide(engineText));
}

std::string wtf8ToEngine(std::string_view text) { return FB::Npapi::wideToCesu8(FB::Npapi::wtf8ToWide(text)); }

ScriptEngine::ScriptEngine(Browser& browser, MainLoop& loop) : browser_(browser), loop_(loop) {
  // No allocator or user data; fatal engine errors go to fatal, which aborts.
  ctx_ = duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatal);
  // Set before installGlobals and setScripting, since the callbacks they make possible read
  // g_engine.
  g_engine = this;
  browser_.setScripting(this);
  installGlobals();
}

ScriptEngine::~ScriptEngine() { shutdown(); }

void ScriptEngine::shutdown() {
  // Safe to call twice: the destructor calls it again after an explicit shutdown.
  if (!ctx_) return;
  // Objects the plug-in still holds stay valid as empty shells.
  for (PageObject* o : pageObjects_) {
    // Page objects are turned into shells before the heap goes, so releases made while finalizers
    // run find no engine and stay off the dead heap.
    o->engine = nullptr;
    shells().insert(o);
  }
  pageObjects_.clear();
  keptPointers_.clear();
  // Destroying the heap runs the plug-in wrappers' finalizers, which still reach this engine
  // through g_engine and release their plug-in objects.
  duk_destroy_heap(ctx_);
  wrappers_.clear();
  ctx_ = nullptr;
  timerCallbacks().clear();
  browser_.setScripting(nullptr);
  if (g_engine == this) g_engine = nullptr;
}

std::size_t ScriptEngine::freeUnreleasedObjects() {
  const std::size_t count = shells().size();
  // The set is emptied before deleting, so it is left empty even while each object is deleted.
  for (PageObject* o : std::exchange(shells(), {})) delete o;
  return count;
}

void ScriptEngine::installGlobals() {
  // The stash gets the kept-value table under kRefsKey and the shared proxy handler under
  // kHandlerKey; both stay out of the page's reach.
  duk_push_global_stash(ctx_);
  duk_push_object(ctx_);
  duk_put_prop_string(ctx_, -2, kRefsKey);
  duk_push_object(ctx_);
  putFunction(ctx_, "get", guarded<trapGet>, 3);
  putFunction(ctx_, "set", guarded<trapSet>, 4);
  putFunction(ctx_, "has", guarded<trapHas>, 2);
  putFunction(ctx_, "deleteProperty", guarded<trapDelete>, 2);
  putFunction(ctx_, "ownKeys", guarded<trapOwnKeys>, 1);
  putFunction(ctx_, "enumerate", guarded<trapOwnKeys>, 1);
  duk_put_prop_string(ctx_, -2, kHandlerKey);
  duk_pop(ctx_);

  duk_push_global_object(ctx_);
  duk_push_object(ctx_);
  putFunction(ctx_, "log", guarded<consoleLog>, DUK_VARARGS);
  putFunction(ctx_, "info", guarded<consoleLog>, DUK_VARARGS);
  putFunction(ctx_, "error", guarded<consoleError>, DUK_VARARGS);
  putFunction(ctx_, "warn", guarded<consoleError>, DUK_VARARGS);
  duk_put_prop_string(ctx_, -2, "console");
  putFunction(ctx_, "setTimeout", guarded<setTimeoutFn>, DUK_VARARGS);
  putFunction(ctx_, "clearTimeout", guarded<clearTimeoutFn>, 1);
  // Page scripts written for a browser may name the global object `window`.
  duk_dup(ctx_, -1);
  duk_put_prop_string(ctx_, -2, "window");
  duk_pop(ctx_);
}

std::optional<std::string> ScriptEngine::run(const std::string& source, const std::string& fileName) {
  const std::string text = wtf8ToEngine(source);
  // duk_pcompile_lstring_filename takes the file name from the top of the stack, which is why it
  // is pushed first; errors and stack traces then name that file.
  duk_push_string(ctx_, fileName.c_str());
  // A syntax error gives its text here, before anything has run.
  if (duk_pcompile_lstring_filename(ctx_, 0, text.data(), text.size()) != 0) {
    std::string error = engineToWtf8(duk_safe_to_string(ctx_, -1));
    duk_pop(ctx_);
    return error;
  }
  const auto error = call(0);
  duk_pop(ctx_);
  return error;
}

std::optional<std::string> ScriptEngine::call(duk_idx_t nargs) {
  // duk_pcall leaves the result or the error in place of the function and its arguments.
  if (duk_pcall(ctx_, nargs) == DUK_EXEC_SUCCESS) return std::nullopt;
  // host.exit unwinds the script that called it; so does anything thrown
  // after it on the way out.
  if (exiting()) return std::nullopt;
  // The stack trace names the script line; fall back to the plain text.
  std::string error;
  if (duk_is_error(ctx_, -1)) {
    duk_get_prop_string(ctx_, -1, "stack");
    // When the error has a stack string, it is used in place of the plain message.
    if (duk_is_string(ctx_, -1)) error = engineToWtf8(duk_get_string(ctx_, -1));
    duk_pop(ctx_);
  }
  if (error.empty()) error = engineToWtf8(duk_safe_to_string(ctx_, -1));
  return error;
}

void ScriptEngine::reportUncaught(const std::string& message) {
  std::fprintf(stderr, "qvhost: uncaught exception: %s\n", message.c_str());
  // Keeps only the first message, but every report requests exit with code 1.
  if (!uncaught_) uncaught_ = message;
  loop_.requestExit(1);
}

void ScriptEngine::setGlobalObject(const std::string& name, npapi::Object* object) {
  duk_push_global_object(ctx_);
  // Null becomes the value null. Otherwise the given reference passes to the wrapper, which holds
  // it or releases it if the object is already wrapped.
  if (object) pushPluginObject(object);
  else duk_push_null(ctx_);
  duk_put_prop_string(ctx_, -2, name.c_str());
  duk_pop(ctx_);
}

npapi::Object* ScriptEngine::windowObject() {
  if (!ctx_) return nullptr;
  duk_push_global_object(ctx_);
  npapi::Variant v{};
  // Each call wraps the global in a new PageObject that keeps it; the caller owns that reference
  // and releases it to free the kept value.
  toVariant(-1, v);
  duk_pop(ctx_);
  return v.type == npapi::kObject ? v.value.objectValue : nullptr;
}

std::uint64_t ScriptEngine::keep(duk_idx_t index) {
  // Normalised first, because the stash pushes below shift relative indexes.
  index = duk_normalize_index(ctx_, index);
  const std::uint64_t id = nextKept_++;
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kRefsKey);
  duk_dup(ctx_, index);
  // The first value kept gets id 1 and is stored as refs["1"]; ids are never reused.
  duk_put_prop_string(ctx_, -2, std::to_string(id).c_str());
  duk_pop_2(ctx_);
  // The stash keeps the value alive, and the engine never moves what it
  // keeps, so the plug-in's every access pushes it straight by pointer.
  keptPointers_[id] = duk_get_heapptr(ctx_, index);
  ++keptCount_;
  // The plug-in may call what it holds at any later time (a notify callback
  // while its worker thread runs, a listener): the page is not done yet.
  loop_.holdWork();
  return id;
}

void ScriptEngine::pushKept(std::uint64_t id) {
  const auto kept = keptPointers_.find(id);
  // Ids already released, or never kept, push undefined.
  if (kept == keptPointers_.end()) {
    duk_push_undefined(ctx_);
    return;
  }
  duk_push_heapptr(ctx_, kept->second);
}

void ScriptEngine::release(std::uint64_t id) {
  // After shutdown there is no table to remove from, so nothing happens.
  if (!ctx_) return;
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kRefsKey);
  const std::string key = std::to_string(id);
  // Only ids still present give back work, so releasing the same id twice changes nothing the
  // second time.
  if (duk_has_prop_string(ctx_, -1, key.c_str())) {
    duk_del_prop_string(ctx_, -1, key.c_str());
    keptPointers_.erase(id);
    --keptCount_;
    loop_.releaseWork();
  }
  duk_pop_2(ctx_);
}

void ScriptEngine::pushPluginObject(npapi::Object* object) {
  // A browser keeps one script object per plug-in object while the page can
  // reach it, so the page may compare what the plug-in hands back.  The
  // wrapper already holds its own reference.
  if (const auto known = wrappers_.find(object); known != wrappers_.end()) {
    // The caller's reference is dropped because the existing wrapper's target already holds one;
    // the page then sees the same wrapper and can compare it.
    funcs().releaseobject(object);
    duk_push_heapptr(ctx_, known->second);
    return;
  }
  duk_push_object(ctx_);
  duk_push_pointer(ctx_, object);
  duk_put_prop_string(ctx_, -2, kNpKey);
  // The target carries the member names so that the page can list them.
  for (const std::string& name : memberNames(object)) {
    // Each member name becomes an undefined own property of the target; the handler's traps still
    // answer every read, write and has.
    duk_push_undefined(ctx_);
    duk_put_prop_string(ctx_, -2, wtf8ToEngine(name).c_str());
  }
  // The finalizer sits on the target, which only the wrapper holds: it runs
  // once the wrapper is gone, and forgets the wrapper.
  duk_push_c_function(ctx_, finalizePluginObject, 2);
  duk_set_finalizer(ctx_, -2);
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kHandlerKey);
  duk_remove(ctx_, -2);
  // Stack [target, handler] becomes the proxy. The map keeps only its heap pointer, which does not
  // keep it alive.
  duk_push_proxy(ctx_, 0);
  wrappers_[object] = duk_get_heapptr(ctx_, -1);
}

void ScriptEngine::forgetWrapper(npapi::Object* object) { wrappers_.erase(object); }

void ScriptEngine::pushValue(const npapi::Variant& v) {
  switch (v.type) {
    case npapi::kVoid:
      duk_push_undefined(ctx_);
      return;
    case npapi::kNull:
      duk_push_null(ctx_);
      return;
    case npapi::kBoolType:
      duk_push_boolean(ctx_, v.value.boolValue);
      return;
    case npapi::kInt32:
      duk_push_int(ctx_, v.value.intValue);
      return;
    case npapi::kDouble:
      duk_push_number(ctx_, v.value.doubleValue);
      return;
    case npapi::kString: {
      // A null string pointer is read as an empty string of the given length.
      const std::string text =
          wtf8ToEngine(std::string_view(v.value.stringValue.utf8 ? v.value.stringValue.utf8 : "",
                                        v.value.stringValue.length));
      duk_push_lstring(ctx_, text.data(), text.size());
      return;
    }
    case npapi::kObject: {
      npapi::Object* object = v.value.objectValue;
      if (!object) {
        duk_push_null(ctx_);
      } else if (object->_class == &g_pageClass) {
        // A page object handed back returns the original page value, not a new wrapper; one whose
        // heap is gone reads as undefined.
        if (pageObject(object)->engine) pushKept(pageObject(object)->id);
        else duk_push_undefined(ctx_);
      } else {
        // Retained first, because pushPluginObject takes over a reference while this variant stays
        // owned by its caller.
        pushPluginObject(funcs().retainobject(object));
      }
      return;
    }
  }
  // Any type not handled above pushes undefined.
  duk_push_undefined(ctx_);
}

void ScriptEngine::toVariant(duk_idx_t index, npapi::Variant& out) {
  // Normalised once, since the lookups on later lines push onto the stack.
  index = duk_normalize_index(ctx_, index);
  // Undefined, and any value not matched below, stays kVoid.
  out.type = npapi::kVoid;
  if (duk_is_null(ctx_, index)) {
    out.type = npapi::kNull;
  } else if (duk_is_boolean(ctx_, index)) {
    out.type = npapi::kBoolType;
    out.value.boolValue = duk_get_boolean(ctx_, index);
  } else if (duk_is_number(ctx_, index)) {
    const double d = duk_get_number(ctx_, index);
    // Whole numbers in range cross as integers, as browsers pass them.
    const bool whole = std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
                       d <= std::numeric_limits<std::int32_t>::max() && !(d == 0 && std::signbit(d));
    if (whole) {
      out.type = npapi::kInt32;
      out.value.intValue = static_cast<std::int32_t>(d);
    } else {
      out.type = npapi::kDouble;
      out.value.doubleValue = d;
    }
  } else if (duk_is_string(ctx_, index)) {
    duk_size_t size = 0;
    const char* raw = duk_get_lstring(ctx_, index, &size);
    const std::string text = engineToWtf8(std::string_view(raw, size));
    // The plug-in owns the malloc'd, NUL-terminated copy; if the allocation fails the value stays
    // kVoid.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    out.type = npapi::kString;
    out.value.stringValue = {copy, static_cast<std::uint32_t>(text.size())};
  } else if (duk_is_object(ctx_, index)) {
    // A plug-in wrapper goes back as its own plug-in object, retained for the receiver.
    if (npapi::Object* plugin = pluginObjectAt(ctx_, index)) {
      out.type = npapi::kObject;
      out.value.objectValue = funcs().retainobject(plugin);
      return;
    }
    // Any other object, including functions and arrays, becomes a new PageObject on each
    // conversion, each one with its own kept id and work hold.
    auto* o = static_cast<PageObject*>(funcs().createobject(browser_.npp(), &g_pageClass));
    // If creation fails the value stays kVoid.
    if (!o) return;
    o->engine = this;
    o->id = keep(index);
    pageObjects_.insert(o);
    out.type = npapi::kObject;
    out.value.objectValue = o;
  }
}

}  // namespace qvhost
