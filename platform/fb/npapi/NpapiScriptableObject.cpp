/*
 * Implements the NPAPI class behind ScriptableObject. g_class is a table of C callbacks; each one
 * casts the browser's object back to ScriptableObject and forwards to its JSAPI by member name.
 * Browser variants are converted through the host on the way in, and results are converted back on
 * the way out. Any std::exception becomes a script exception carrying its text. create makes
 * objects through the browser so that allocate runs, and isScriptableObject recognises them by
 * their class pointer. After invalidateView the callbacks fail or report no members.
 */
#include "platform/fb/npapi/NpapiScriptableObject.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/fb/JSObject.h"
#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiBrowserHost.h"
#include "platform/fb/npapi/NpapiVariant.h"

namespace FB::Npapi {

namespace {

constexpr const char* kInvalid = "The plugin is invalid";
constexpr const char* kAddListener = "addEventListener";
constexpr const char* kRemoveListener = "removeEventListener";

// Valid because allocate builds every object of g_class as a ScriptableObject, whose base is
// npapi::Object.
ScriptableObject* self(npapi::Object* obj) { return static_cast<ScriptableObject*>(obj); }

// The listener methods exist only where the object has no member of its own
// by that name.
JSAPIImpl* listenerTarget(const ScriptableObject& o, const std::string& name) {
  if (name != kAddListener && name != kRemoveListener) return nullptr;
  if (o.api->hasMethod(name) || o.api->hasProperty(name)) return nullptr;
  return dynamic_cast<JSAPIImpl*>(o.api.get());
}

// Always false, so callbacks can return its result directly.
bool fail(npapi::Object* obj, const std::string& message) {
  browser().setexception(obj, message.c_str());
  return false;
}

// nothrow new hands the browser null on out-of-memory instead of throwing through C code; the
// fields stay empty until create fills them.
npapi::Object* allocate(npapi::NPP, npapi::Class*) { return new (std::nothrow) ScriptableObject(); }

// A live host forgets the object before it is deleted.
void deallocate(npapi::Object* obj) {
  ScriptableObject* o = self(obj);
  if (const auto host = o->host.lock()) host->forgetScriptableObject(o);
  delete o;
}

void invalidate(npapi::Object* obj) { self(obj)->invalidateView(); }

bool hasMethod(npapi::Object* obj, npapi::Identifier id) {
  const ScriptableObject* o = self(obj);
  if (!o->api) return false;
  const std::string name = identifierName(id);
  return o->api->hasMethod(name) || listenerTarget(*o, name);
}

bool hasProperty(npapi::Object* obj, npapi::Identifier id) {
  const ScriptableObject* o = self(obj);
  return o->api && o->api->hasProperty(identifierName(id));
}

// Converted in order, so args[i] becomes list[i].
VariantList argumentsOf(const std::shared_ptr<NpapiBrowserHost>& host, const npapi::Variant* args,
                        std::uint32_t count) {
  VariantList list;
  list.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) list.push_back(toVariant(host, args[i]));
  return list;
}

// addEventListener("load", fn) gives event "load" and fn as listener; extra arguments are ignored
// and the call returns void.
variant callListenerMethod(JSAPIImpl& target, const std::string& method, const VariantList& args) {
  if (args.size() < 2) throw script_error(method + " needs an event name and a function");
  const std::string event = args[0].convert_cast<std::string>();
  const JSObjectPtr listener = args[1].convert_cast<JSObjectPtr>();
  if (!listener) throw script_error(method + " needs a function");
  if (method == kAddListener) target.addEventListener(event, listener);
  else target.removeEventListener(event, listener);
  return variant();
}

bool invoke(npapi::Object* obj, npapi::Identifier id, const npapi::Variant* args, std::uint32_t count,
            npapi::Variant* result) {
  ScriptableObject* o = self(obj);
  // The locked host stays alive for the whole call.
  const auto host = o->host.lock();
  if (!o->api || !host) return fail(obj, kInvalid);
  const std::string name = identifierName(id);
  try {
    // Keeps the object alive even if the member makes the page drop it.
    const JSAPIPtr api = o->api;
    const VariantList list = argumentsOf(host, args, count);
    JSAPIImpl* listeners = listenerTarget(*o, name);
    // The listener methods are checked first, but listenerTarget already excludes names the object
    // defines itself.
    const variant value = listeners ? callListenerMethod(*listeners, name, list) : api->invoke(name, list);
    // result is written only on success.
    toNPVariant(host, value, *result);
    return true;
  } catch (const std::exception& e) {
    return fail(obj, e.what());
  }
}

bool invokeDefault(npapi::Object* obj, const npapi::Variant*, std::uint32_t, npapi::Variant*) {
  return fail(obj, "The object is not a function");
}

bool getProperty(npapi::Object* obj, npapi::Identifier id, npapi::Variant* result) {
  ScriptableObject* o = self(obj);
  const auto host = o->host.lock();
  if (!o->api || !host) return fail(obj, kInvalid);
  try {
    const JSAPIPtr api = o->api;
    toNPVariant(host, api->getProperty(identifierName(id)), *result);
    return true;
  } catch (const std::exception& e) {
    return fail(obj, e.what());
  }
}

bool setProperty(npapi::Object* obj, npapi::Identifier id, const npapi::Variant* value) {
  ScriptableObject* o = self(obj);
  const auto host = o->host.lock();
  if (!o->api || !host) return fail(obj, kInvalid);
  try {
    const JSAPIPtr api = o->api;
    api->setProperty(identifierName(id), toVariant(host, *value));
    return true;
  } catch (const std::exception& e) {
    return fail(obj, e.what());
  }
}

bool removeProperty(npapi::Object*, npapi::Identifier) { return false; }

// The outputs are cleared first, so a failure returns none. The array comes from the browser's
// memalloc because the browser frees it. An empty member list succeeds without allocating. The
// listener methods are not listed.
bool enumerate(npapi::Object* obj, npapi::Identifier** names, std::uint32_t* count) {
  const ScriptableObject* o = self(obj);
  *names = nullptr;
  *count = 0;
  if (!o->api) return false;
  const std::vector<std::string> members = o->api->getMemberNames();
  if (members.empty()) return true;
  auto* ids = static_cast<npapi::Identifier*>(
      browser().memalloc(static_cast<std::uint32_t>(members.size() * sizeof(npapi::Identifier))));
  if (!ids) return false;
  for (std::size_t i = 0; i < members.size(); ++i) ids[i] = identifier(members[i]);
  *names = ids;
  *count = static_cast<std::uint32_t>(members.size());
  return true;
}

bool construct(npapi::Object* obj, const npapi::Variant*, std::uint32_t, npapi::Variant*) {
  return fail(obj, "The object is not a constructor");
}

// Field order follows npapi::Class.
npapi::Class g_class = {npapi::kClassStructVersion, allocate, deallocate, invalidate, hasMethod, invoke,
                        invokeDefault, hasProperty, getProperty, setProperty, removeProperty, enumerate,
                        construct};

}  // namespace

ScriptableObject* ScriptableObject::create(npapi::NPP npp, const std::shared_ptr<NpapiBrowserHost>& host,
                                           const JSAPIPtr& api) {
  // createobject calls allocate, so a null result means allocation failed.
  auto* o = static_cast<ScriptableObject*>(browser().createobject(npp, &g_class));
  if (!o) return nullptr;
  o->host = host;
  o->api = api;
  return o;
}

// Recognition is by identity of the class pointer.
bool ScriptableObject::isScriptableObject(const npapi::Object* object) {
  return object && object->_class == &g_class;
}

// Afterwards invoke, getProperty and setProperty fail with kInvalid, and hasMethod, hasProperty
// and enumerate report nothing.
void ScriptableObject::invalidateView() {
  api.reset();
  host.reset();
}

}  // namespace FB::Npapi
