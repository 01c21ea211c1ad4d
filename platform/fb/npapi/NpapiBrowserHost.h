#pragma once
// FB::BrowserHost for one NPAPI instance: the main-thread queue goes to the
// browser's thread-async call, streams to its URL requests, and scriptable
// objects cross to the page as NPAPI objects, one per object while the page
// holds it, so the page sees the same object every time.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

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

  // Page objects the plug-in holds, one reference each.  The browser's
  // objects are touched only on its main thread, and none outlives the
  // instance: shutdown gives back every reference still held, also those of
  // objects that a worker thread keeps alive.
  // Retains object (main thread).
  void holdPageObject(npapi::Object* object);
  // From any thread: the reference is given back at once on the main
  // thread, otherwise on its next turn or at shutdown, whichever comes
  // first; after shutdown there is nothing left to give back.
  void dropPageObject(npapi::Object* object);

 protected:
  bool doScheduleOnMainThread(std::function<void()> call) override;
  BrowserStreamPtr doCreateStream(const BrowserStreamRequest& request) override;
  // Drops queued calls and cuts every page view off from its object.
  void onShutdown() override;

 private:
  explicit NpapiBrowserHost(npapi::NPP npp) : npp_(npp) {}
  void releaseDroppedPageObjects();

  npapi::NPP npp_;
  std::map<const JSAPI*, ScriptableObject*> views_;
  std::mutex pageObjectsMutex_;
  std::multiset<npapi::Object*> heldPageObjects_;
  std::vector<npapi::Object*> droppedPageObjects_;
};

}  // namespace FB::Npapi
