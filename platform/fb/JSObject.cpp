/*
 * Default element access through numbered property names, and the queued form of invoke.
 */
#include "platform/fb/JSObject.h"

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPI.h"

namespace FB {

JSObject::JSObject(std::shared_ptr<BrowserHost> host) : host_(std::move(host)) {}

// Index 3 reads the property named "3".
variant JSObject::getElement(std::uint32_t index) const { return getProperty(std::to_string(index)); }

void JSObject::readBytes(std::uint32_t count, ByteList& out) const {
  // Appends to out without clearing it; if toByte throws, bytes already read stay appended.
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(getElement(i).toByte());
}

void JSObject::invokeAsync(const std::string& method, const VariantList& args) {
  // Without a host nothing is queued.
  if (!host_) return;
  host_->scheduleOnMainThread(shared_from_this(), [method, args](JSObject& self) {
    try {
      self.invoke(method, args);
    } catch (const script_error&) {
      // A page callback that throws has nobody to report to.
    }
  });
}

}  // namespace FB
