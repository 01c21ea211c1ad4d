#include "platform/fb/JSObject.h"

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPI.h"

namespace FB {

JSObject::JSObject(std::shared_ptr<BrowserHost> host) : host_(std::move(host)) {}

void JSObject::invokeAsync(const std::string& method, const VariantList& args) {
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
