#pragma once
// Option objects from the page: the caller names the keys it knows, and
// each key the object lists is read, in the object's own order, and stored.
// Keys are compared exactly; others are ignored.  A value that cannot be
// converted ends the call with a script error; keys stored before it keep
// their new values.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/fb/JSObject.h"
#include "platform/fb/variant.h"

namespace pageoptions {

using KeyReaders = std::map<std::string, std::function<void(const FB::variant&)>>;

void readOptions(const FB::JSObjectPtr& options, const KeyReaders& readers);

// A reader that converts the value to T and stores it in target.
template <class T>
std::function<void(const FB::variant&)> into(T& target) {
  return [&target](const FB::variant& value) { target = value.convert_cast<T>(); };
}

// A reader for a page function or object; null or undefined clears it.
std::function<void(const FB::variant&)> intoObject(FB::JSObjectPtr& target);

}  // namespace pageoptions
