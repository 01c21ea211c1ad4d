#pragma once
// Small helpers for the objects the host builds and reads by plain ASCII
// member names.

#include <JavaScriptCore/JavaScript.h>

#include <initializer_list>

namespace qvhost {

// A member's value; null when reading it threw.
JSValueRef getMember(JSContextRef ctx, JSObjectRef object, const char* name);
// A member that is an object; null otherwise.
JSObjectRef getObject(JSContextRef ctx, JSObjectRef object, const char* name);
void putMember(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value,
               JSPropertyAttributes attributes = kJSPropertyAttributeNone);
void putFunction(JSContextRef ctx, JSObjectRef object, const char* name, JSObjectCallAsFunctionCallback fn,
                 JSPropertyAttributes attributes = kJSPropertyAttributeNone);
// A plain object of functions, as the host's namespaces are built.
struct FunctionMember {
  const char* name;
  JSObjectCallAsFunctionCallback fn;
};
JSObjectRef makeObject(JSContextRef ctx, std::initializer_list<FunctionMember> members);
// True for an object the page can call.
bool isFunction(JSContextRef ctx, JSValueRef value);

}  // namespace qvhost
