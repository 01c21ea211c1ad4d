#include "platform/fb/npapi/NpapiBrowserHost.h"

#include <cstdint>
#include <mutex>

#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiScriptableObject.h"
#include "platform/fb/npapi/NpapiStream.h"

namespace FB::Npapi {

namespace {

// Calls handed to the browser's thread-async call.  The browser only sees an
// id: a call whose host shut down is erased here, so a late run from the
// browser finds nothing and nothing leaks or dangles.
struct PendingCalls {
  std::mutex mutex;
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::pair<const NpapiBrowserHost*, std::function<void()>>> calls;
};

PendingCalls& pending() {
  static PendingCalls p;
  return p;
}

void runPending(void* userData) {
  const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(userData));
  std::function<void()> call;
  {
    std::lock_guard lock(pending().mutex);
    const auto it = pending().calls.find(id);
    if (it == pending().calls.end()) return;
    call = std::move(it->second.second);
    pending().calls.erase(it);
  }
  call();
}

}  // namespace

std::shared_ptr<NpapiBrowserHost> NpapiBrowserHost::create(npapi::NPP npp) {
  return std::shared_ptr<NpapiBrowserHost>(new NpapiBrowserHost(npp));
}

NpapiBrowserHost::~NpapiBrowserHost() { onShutdown(); }

npapi::Object* NpapiBrowserHost::scriptableObjectFor(const JSAPIPtr& api) {
  if (!api || isShutDown()) return nullptr;
  if (const auto it = views_.find(api.get()); it != views_.end()) return browser().retainobject(it->second);
  ScriptableObject* view = ScriptableObject::create(npp_, std::static_pointer_cast<NpapiBrowserHost>(shared_from_this()), api);
  if (view) views_[api.get()] = view;
  return view;
}

void NpapiBrowserHost::forgetScriptableObject(const ScriptableObject* object) {
  std::erase_if(views_, [object](const auto& entry) { return entry.second == object; });
}

npapi::Object* NpapiBrowserHost::windowObject() const {
  if (!browser().getvalue || isShutDown()) return nullptr;
  npapi::Object* window = nullptr;
  if (browser().getvalue(npp_, npapi::kBrowserWindowObject, &window) != npapi::kNoError) return nullptr;
  return window;
}

void NpapiBrowserHost::holdPageObject(npapi::Object* object) {
  std::lock_guard lock(pageObjectsMutex_);
  heldPageObjects_.insert(browser().retainobject(object));
}

void NpapiBrowserHost::dropPageObject(npapi::Object* object) {
  {
    std::lock_guard lock(pageObjectsMutex_);
    const auto held = heldPageObjects_.find(object);
    if (held == heldPageObjects_.end()) return;  // given back at shutdown
    heldPageObjects_.erase(held);
    if (!isMainThread()) droppedPageObjects_.push_back(object);
  }
  if (isMainThread()) {
    browser().releaseobject(object);
    return;
  }
  // Not queued once the host has shut down; shutdown gave it back then.
  scheduleOnMainThread(std::static_pointer_cast<NpapiBrowserHost>(shared_from_this()),
                       [](NpapiBrowserHost& self) { self.releaseDroppedPageObjects(); });
}

void NpapiBrowserHost::releaseDroppedPageObjects() {
  std::vector<npapi::Object*> dropped;
  {
    std::lock_guard lock(pageObjectsMutex_);
    dropped.swap(droppedPageObjects_);
  }
  for (npapi::Object* object : dropped) browser().releaseobject(object);
}

bool NpapiBrowserHost::doScheduleOnMainThread(std::function<void()> call) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(pending().mutex);
    id = pending().next++;
    pending().calls.emplace(id, std::make_pair(this, std::move(call)));
  }
  browser().pluginthreadasynccall(npp_, &runPending, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
  return true;
}

BrowserStreamPtr NpapiBrowserHost::doCreateStream(const BrowserStreamRequest& request) {
  return NpapiStream::start(std::static_pointer_cast<NpapiBrowserHost>(shared_from_this()), request);
}

void NpapiBrowserHost::onShutdown() {
  {
    std::lock_guard lock(pending().mutex);
    std::erase_if(pending().calls, [this](const auto& entry) { return entry.second.first == this; });
  }
  const auto views = std::move(views_);
  views_.clear();
  for (const auto& [api, view] : views) view->invalidateView();
  // The views' objects are gone now, and with them the page objects they
  // held; what is left is held past the instance (by a worker, say) and is
  // given back now, while the browser still takes it.
  std::multiset<npapi::Object*> held;
  {
    std::lock_guard lock(pageObjectsMutex_);
    held.swap(heldPageObjects_);
  }
  releaseDroppedPageObjects();
  if (!hasBrowser()) return;
  for (npapi::Object* object : held) browser().releaseobject(object);
}

}  // namespace FB::Npapi
