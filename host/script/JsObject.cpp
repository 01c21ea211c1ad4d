/*
 * Reads and writes members by ASCII name; each name is made into a temporary engine string and
 * released when the call returns.
 */
#include "host/script/JsObject.h"

#include "host/script/JsText.h"

namespace qvhost {

namespace {

// adopt takes the created string's reference, so the JsString releases it once the full expression
// using it ends.
JsString key(const char* name) { return JsString::adopt(JSStringCreateWithUTF8CString(name)); }

}  // namespace

JSValueRef getMember(JSContextRef ctx, JSObjectRef object, const char* name) {
  // A null object gives null without asking the engine, so a getObject that found nothing can be
  // passed straight on.
  if (!object) return nullptr;
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(ctx, object, key(name).get(), &exception);
  return exception ? nullptr : value;
}

JSObjectRef getObject(JSContextRef ctx, JSObjectRef object, const char* name) {
  JSValueRef value = getMember(ctx, object, name);
  return value && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

void putMember(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value,
               JSPropertyAttributes attributes) {
  JSObjectSetProperty(ctx, object, key(name).get(), value, attributes, nullptr);
}

void putFunction(JSContextRef ctx, JSObjectRef object, const char* name, JSObjectCallAsFunctionCallback fn,
                 JSPropertyAttributes attributes) {
  // One string names both the property and the function, so the function's name matches the member
  // it sits in.
  const JsString functionName = key(name);
  JSObjectSetProperty(ctx, object, functionName.get(), JSObjectMakeFunctionWithCallback(ctx, functionName.get(), fn),
                      attributes, nullptr);
}

JSObjectRef makeObject(JSContextRef ctx, std::initializer_list<FunctionMember> members) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  for (const FunctionMember& m : members) putFunction(ctx, object, m.name, m.fn);
  return object;
}

bool isFunction(JSContextRef ctx, JSValueRef value) {
  return value && JSValueIsObject(ctx, value) && JSObjectIsFunction(ctx, JSValueToObject(ctx, value, nullptr));
}

}  // namespace qvhost
