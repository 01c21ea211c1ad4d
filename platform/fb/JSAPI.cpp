/*
 * Keeps page listeners per event name and queues each one's call when that event fires.
 */
#include "platform/fb/JSAPI.h"

#include <algorithm>

#include "platform/fb/JSObject.h"

namespace FB {

void JSAPIImpl::addEventListener(const std::string& event, const JSObjectPtr& listener) {
  // Null listeners are dropped; adding the same function twice makes it fire twice.
  if (listener) listeners_[event].push_back(listener);
}

void JSAPIImpl::removeEventListener(const std::string& event, const JSObjectPtr& listener) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  if (!listener) return;
  std::erase_if(it->second, [&](const JSObjectPtr& held) { return held->isSameObject(*listener); });
}

void JSAPIImpl::fireEvent(const std::string& event, const VariantList& args) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  // The empty method name invokes the listener itself as a function.
  for (const JSObjectPtr& listener : it->second) listener->invokeAsync("", args);
}

}  // namespace FB
