/*
 * Wraps page objects as NPAPI objects of one host class, so the plug-in can call into the page.
 * make looks the page object up in live_: one already handed over comes back with one more
 * reference, and any other gets a new entry, a protected value and a hold on the event loop. Each
 * class callback reaches the engine through its entry's owner and fails once the page has gone.
 * Around every engine call that may run page code, the callback tells the engine so through
 * PageCodeScope. detachAll turns the live entries into shells kept in a static set, and freeShells
 * deletes any shells the plug-in never released.
 */
#include "host/script/PageObjects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "host/script/JsText.h"
#include "host/script/Protected.h"
#include "host/script/ScriptEngine.h"

namespace qvhost {

// The NPAPI object itself: poAllocate makes an Entry, so each callback turns the npapi::Object
// pointer it is given back into one by a plain static_cast.
struct PageObjects::Entry : npapi::Object {
  PageObjects* owner = nullptr;  // null once the page has gone
  // value keeps the page object from being collected while the plug-in holds it; object is the
  // same pointer, used for calls and as the key in live_.
  Protected value;
  JSObjectRef object = nullptr;
  // A typed array's elements as last seen, valid while the engine's epoch
  // is unchanged.
  JSTypedArrayType arrayType = kJSTypedArrayTypeNone;
  // elements already includes the view's byte offset; length counts elements, not bytes; epoch is
  // the engine epoch at which both were read.
  const void* elements = nullptr;
  std::size_t length = 0;
  std::uint64_t epoch = 0;
};

namespace {

using Entry = PageObjects::Entry;

const npapi::BrowserFuncs& funcs() {
  // Copied from the browser once, on first use, and shared by every PageObjects.
  static const npapi::BrowserFuncs f = Browser::functionTable();
  return f;
}

// Page objects the plug-in still held when their page went.
std::set<Entry*>& shells() {
  // Static so that shells outlive the PageObjects that made them; an entry sits here only while
  // its owner is null.
  static std::set<Entry*> s;
  return s;
}

// Holds only for objects of g_pageClass, which poAllocate created as Entry.
Entry* entryOf(npapi::Object* object) { return static_cast<Entry*>(object); }

// The engine behind a live entry; null once its page has gone.
ScriptEngine* engineOf(npapi::Object* object) {
  const Entry* e = entryOf(object);
  // owner is cleared by detachAll, so every callback below returns false for a shell.
  return e->owner ? &e->owner->engine() : nullptr;
}

// Page code may run during the calls a scope makes into the engine.
class PageCodeScope {
 public:
  // Reported both on entry and on exit, since page code may run at any point between the two.
  explicit PageCodeScope(ScriptEngine& engine) : engine_(engine) { engine_.pageMayHaveRun(); }
  ~PageCodeScope() { engine_.pageMayHaveRun(); }
  PageCodeScope(const PageCodeScope&) = delete;
  PageCodeScope& operator=(const PageCodeScope&) = delete;

 private:
  ScriptEngine& engine_;
};

// NPAPI names array elements by integer identifiers, so any identifier that is not a string counts
// as an index.
bool isIndex(npapi::Identifier name) { return !Browser::isStringIdentifier(name); }

unsigned indexOf(npapi::Identifier name) { return static_cast<unsigned>(Browser::identifierInt(name)); }

// The temporary JsString lives until the end of the full expression, so get() stays valid for the
// engine call it is passed to.
JsString nameOf(npapi::Identifier name) { return JsString::fromWtf8(Browser::identifierText(name)); }

// Reads a member by identifier: integers go by index, never as text.
JSValueRef readMember(JSContextRef ctx, JSObjectRef object, npapi::Identifier name) {
  JSValueRef exception = nullptr;
  JSValueRef value = isIndex(name) ? JSObjectGetPropertyAtIndex(ctx, object, indexOf(name), &exception)
                                   : JSObjectGetProperty(ctx, object, nameOf(name).get(), &exception);
  // A null result means the read threw; a missing member still comes back as a non-null undefined
  // value.
  return exception ? nullptr : value;
}

// The engine decides which variant kind a given number becomes.
void setNumber(npapi::Variant& out, double d) { ScriptEngine::numberVariant(d, out); }

template <class T>
double elementAt(const void* elements, std::size_t i) {
  T value;
  // Copied byte by byte, so no T pointer is formed over the buffer; for example Int16 element 3
  // comes from bytes 6 and 7.
  std::memcpy(&value, static_cast<const unsigned char*>(elements) + i * sizeof(T), sizeof(T));
  return static_cast<double>(value);
}

// A typed array's element i, straight from its bytes; false for element
// kinds that are no plain numbers.
bool readElement(JSTypedArrayType type, const void* elements, std::size_t i, npapi::Variant& out) {
  switch (type) {
    case kJSTypedArrayTypeUint8Array:
    case kJSTypedArrayTypeUint8ClampedArray:
      // Uint8 and Uint8Clamped share one byte layout and always fit an int32, so they skip the
      // number conversion.
      out.type = npapi::kInt32;
      out.value.intValue = static_cast<const std::uint8_t*>(elements)[i];
      return true;
    case kJSTypedArrayTypeInt8Array:
      setNumber(out, elementAt<std::int8_t>(elements, i));
      return true;
    case kJSTypedArrayTypeInt16Array:
      setNumber(out, elementAt<std::int16_t>(elements, i));
      return true;
    case kJSTypedArrayTypeUint16Array:
      setNumber(out, elementAt<std::uint16_t>(elements, i));
      return true;
    case kJSTypedArrayTypeInt32Array:
      setNumber(out, elementAt<std::int32_t>(elements, i));
      return true;
    case kJSTypedArrayTypeUint32Array:
      setNumber(out, elementAt<std::uint32_t>(elements, i));
      return true;
    case kJSTypedArrayTypeFloat32Array:
      setNumber(out, elementAt<float>(elements, i));
      return true;
    case kJSTypedArrayTypeFloat64Array:
      setNumber(out, elementAt<double>(elements, i));
      return true;
    // Array buffers, non-typed values and any other kind return false, and the caller falls back
    // to an ordinary engine read.
    default:
      return false;
  }
}

// The plug-in reading a typed array element by element: no call into the
// engine but the first after page code ran.
bool readTypedElement(Entry* e, ScriptEngine& engine, npapi::Identifier name, npapi::Variant* result) {
  // An ArrayBuffer has no elements of its own, and string names such as "length" must go to the
  // engine.
  if (e->arrayType == kJSTypedArrayTypeNone || e->arrayType == kJSTypedArrayTypeArrayBuffer || !isIndex(name))
    return false;
  // The cache is refilled only when the engine's epoch has moved since the last fill.
  if (e->epoch != engine.epoch()) {
    JSContextRef ctx = engine.context();
    // The engine gives the start of the array's buffer, of which a view may
    // be a piece.
    const auto* buffer = static_cast<const unsigned char*>(JSObjectGetTypedArrayBytesPtr(ctx, e->object, nullptr));
    // For a view at byte offset 8 into its buffer, elements points 8 bytes past the buffer's
    // start; with no buffer, length 0 makes every later read fall through.
    e->elements = buffer ? buffer + JSObjectGetTypedArrayByteOffset(ctx, e->object, nullptr) : nullptr;
    e->length = buffer ? JSObjectGetTypedArrayLength(ctx, e->object, nullptr) : 0;
    e->epoch = engine.epoch();
  }
  const std::int32_t index = Browser::identifierInt(name);
  // A negative or out-of-range index is not answered from the bytes, so the engine answers it as
  // it would any missing index.
  if (index < 0 || static_cast<std::size_t>(index) >= e->length) return false;
  return readElement(e->arrayType, e->elements, static_cast<std::size_t>(index), *result);
}

// --- the page class -------------------------------------------------------

npapi::Object* poAllocate(npapi::NPP, npapi::Class*) { return std::make_unique<Entry>().release(); }

void poDeallocate(npapi::Object* object) {
  // The unique_ptr deletes the entry on return, after it has been unregistered from whichever set
  // holds it.
  std::unique_ptr<Entry> e(entryOf(object));
  // A live entry also gives back its loop hold; a shell only has to leave shells(), so freeShells
  // never deletes it a second time.
  if (e->owner) e->owner->forget(e.get());
  else shells().erase(e.get());
}

bool poHasMethod(npapi::Object* object, npapi::Identifier name) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  JSContextRef ctx = engine->context();
  JSValueRef member = readMember(ctx, entryOf(object)->object, name);
  // member is null when the read threw, so a getter that throws answers "no method".
  return member && JSValueIsObject(ctx, member) && JSObjectIsFunction(ctx, JSValueToObject(ctx, member, nullptr));
}

bool poInvoke(npapi::Object* object, npapi::Identifier name, const npapi::Variant* args, std::uint32_t count,
              npapi::Variant* result) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  JSContextRef ctx = engine->context();
  JSObjectRef self = entryOf(object)->object;
  JSValueRef member = readMember(ctx, self, name);
  // The member is called with the wrapped object as this, as a method call.
  JSObjectRef fn = member && JSValueIsObject(ctx, member) ? JSValueToObject(ctx, member, nullptr) : nullptr;
  if (!fn || !JSObjectIsFunction(ctx, fn)) return false;
  return engine->callFromPlugin(fn, self, args, count, result);
}

bool poInvokeDefault(npapi::Object* object, const npapi::Variant* args, std::uint32_t count, npapi::Variant* result) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  JSObjectRef fn = entryOf(object)->object;
  if (!JSObjectIsFunction(engine->context(), fn)) return false;
  return engine->callFromPlugin(fn, nullptr, args, count, result);
}

bool poConstruct(npapi::Object* object, const npapi::Variant* args, std::uint32_t count, npapi::Variant* result) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  JSObjectRef fn = entryOf(object)->object;
  // Only objects the engine reports as constructors can be used with new; any other object fails
  // without calling page code.
  if (!JSObjectIsConstructor(engine->context(), fn)) return false;
  return engine->callFromPlugin(fn, nullptr, args, count, result, true);
}

bool poHasProperty(npapi::Object* object, npapi::Identifier name) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  JSContextRef ctx = engine->context();
  JSObjectRef target = entryOf(object)->object;
  // Named lookups go through JSObjectHasProperty, which gives no exception; indexes go through a
  // number key so they are never turned into names here.
  if (!isIndex(name)) return JSObjectHasProperty(ctx, target, nameOf(name).get());
  JSValueRef exception = nullptr;
  const bool has = JSObjectHasPropertyForKey(ctx, target, JSValueMakeNumber(ctx, indexOf(name)), &exception);
  // A thrown exception counts as "absent".
  return has && !exception;
}

bool poGetProperty(npapi::Object* object, npapi::Identifier name, npapi::Variant* result) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  Entry* e = entryOf(object);
  // Tried before the scope opens, because reading cached bytes runs no page code; only when it
  // declines does the engine read follow.
  if (readTypedElement(e, *engine, name, result)) return true;
  const PageCodeScope scope(*engine);
  JSValueRef value = readMember(engine->context(), e->object, name);
  if (!value) return false;
  engine->toVariant(value, *result);
  return true;
}

bool poSetProperty(npapi::Object* object, npapi::Identifier name, const npapi::Variant* value) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  JSContextRef ctx = engine->context();
  JSObjectRef target = entryOf(object)->object;
  // The plug-in's variant is converted before the store, and any exception the store throws, for
  // example from a setter, becomes a false result.
  JSValueRef page = engine->toValue(*value);
  JSValueRef exception = nullptr;
  if (isIndex(name)) JSObjectSetPropertyAtIndex(ctx, target, indexOf(name), page, &exception);
  else JSObjectSetProperty(ctx, target, nameOf(name).get(), page, kJSPropertyAttributeNone, &exception);
  return !exception;
}

bool poRemoveProperty(npapi::Object* object, npapi::Identifier name) {
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  JSContextRef ctx = engine->context();
  JSObjectRef target = entryOf(object)->object;
  JSValueRef exception = nullptr;
  // Deletes by numeric key, matching how indexes are read and tested.
  if (isIndex(name)) JSObjectDeletePropertyForKey(ctx, target, JSValueMakeNumber(ctx, indexOf(name)), &exception);
  else JSObjectDeleteProperty(ctx, target, nameOf(name).get(), &exception);
  return !exception;
}

// The out-parameters are cleared first, so every early return leaves no array behind.
bool poEnumerate(npapi::Object* object, npapi::Identifier** names, std::uint32_t* count) {
  *names = nullptr;
  *count = 0;
  ScriptEngine* engine = engineOf(object);
  if (!engine) return false;
  const PageCodeScope scope(*engine);
  std::vector<npapi::Identifier> ids;
  for (const std::string& name : engine->memberNames(entryOf(object)->object))
    ids.push_back(engine->browser().stringIdentifier(name));
  // An object with no members returns true with a null array and a count of 0.
  if (ids.empty()) return true;
  *names = static_cast<npapi::Identifier*>(std::malloc(ids.size() * sizeof(npapi::Identifier)));
  // If the allocation fails the result is false, with names left null and the count 0.
  if (!*names) return false;
  std::memcpy(*names, ids.data(), ids.size() * sizeof(npapi::Identifier));
  *count = static_cast<std::uint32_t>(ids.size());
  return true;
}

// The slots follow the NPClass field order; invalidate is left null and poConstruct comes last.
npapi::Class g_pageClass = {npapi::kClassStructVersion, poAllocate, poDeallocate, nullptr, poHasMethod, poInvoke,
                            poInvokeDefault, poHasProperty, poGetProperty, poSetProperty, poRemoveProperty,
                            poEnumerate, poConstruct};

}  // namespace

// Entries the plug-in still holds become shells, because the plug-in may still release them after
// this object is gone.
PageObjects::~PageObjects() { detachAll(); }

npapi::Object* PageObjects::make(JSObjectRef object) {
  // Handing the same page object over again retains the existing NPAPI object, so the plug-in sees
  // one identity.
  if (const auto held = live_.find(object); held != live_.end()) return funcs().retainobject(held->second);
  JSContextRef ctx = engine_.context();
  // createobject calls the class's allocate, so made is a fresh Entry with a null owner until the
  // next lines fill it in.
  npapi::Object* made = funcs().createobject(engine_.browser().npp(), &g_pageClass);
  if (!made) return nullptr;
  Entry* e = entryOf(made);
  e->owner = this;
  e->value = Protected(ctx, object);
  e->object = object;
  // The typed-array kind is read once; the element pointer itself is cached lazily by
  // readTypedElement.
  e->arrayType = JSValueGetTypedArrayType(ctx, object, nullptr);
  live_.emplace(object, e);
  // The plug-in may call what it holds at any later time (a notify callback
  // while its worker thread runs, a listener): the page is not done yet.
  engine_.loop().holdWork();
  return made;
}

// Ours are recognised by their class pointer alone.
bool PageObjects::isPageObject(const npapi::Object* object) { return object && object->_class == &g_pageClass; }

JSObjectRef PageObjects::pageValue(const npapi::Object* object) {
  if (!isPageObject(object)) return nullptr;
  const auto* e = static_cast<const Entry*>(object);
  // A shell has a null owner and a null object, so it maps to no page object.
  return e->owner ? e->object : nullptr;
}

void PageObjects::forget(Entry* e) {
  // Removed from live_ first, so a later make for the same page object creates a new entry instead
  // of returning this dying one.
  live_.erase(e->object);
  e->value.reset();
  engine_.loop().releaseWork();
}

void PageObjects::detachAll() {
  // Shells stay allocated, because the plug-in still holds references to them; poDeallocate later
  // removes each one from shells().
  for (const auto& [object, e] : live_) {
    e->owner = nullptr;
    e->value.reset();
    e->object = nullptr;
    shells().insert(e);
  }
  live_.clear();
}

std::size_t PageObjects::freeShells() {
  const std::size_t count = shells().size();
  // The set is emptied by the exchange before any entry is deleted, and each entry is deleted
  // directly without going through poDeallocate.
  for (Entry* e : std::exchange(shells(), {})) {
    const std::unique_ptr<Entry> owned(e);
  }
  return count;
}

}  // namespace qvhost
