#pragma once
// FB::BrowserHost for one NPAPI instance: the main-thread queue goes to the
// browser's thread-async call, streams to its URL requests, and scriptable
// objects cross to the page as NPAPI objects, one per object while the page
// holds it, so the page sees the same object every time.

#include <map>
#include <memory>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPI.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace FB::Npapi {

struct ScriptableObject;

class NpapiBrowserHost : public BrowserHost {
 public:
  static std::shared_ptr<NpapiBrowserHost> create(npapi::NPP npp);
  ~NpapiBrowserHost() override;

  npapi::NPP npp() const { return npp_; }

  // The page's view of a scriptable object, retained for the caller.
  npapi::Object* scriptableObjectFor(const JSAPIPtr& api);
  // Called when the browser frees the page's view.
  void forgetScriptableObject(const ScriptableObject* object);

  // The browser's window object (retained for the caller), or null.
  npapi::Object* windowObject() const;

 protected:
  bool doScheduleOnMainThread(std::function<void()> call) override;
  BrowserStreamPtr doCreateStream(const BrowserStreamRequest& request) override;
  // Drops queued calls and cuts every page view off from its object.
  void onShutdown() override;

 private:
  explicit NpapiBrowserHost(npapi::NPP npp) : npp_(npp) {}

  npapi::NPP npp_;
  std::map<const JSAPI*, ScriptableObject*> views_;
};

}  // namespace FB::Npapi
