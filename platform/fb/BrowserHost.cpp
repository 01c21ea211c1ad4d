/*
 * Puts main-thread scheduling and stream creation behind a one-way shutdown flag. The flag is set
 * by exchange so that onShutdown runs only once.
 */
#include "platform/fb/BrowserHost.h"

#include "platform/fb/BrowserStream.h"

namespace FB {

BrowserHost::BrowserHost() : mainThread_(std::this_thread::get_id()) {}

bool BrowserHost::scheduleOnMainThread(std::function<void()> call) {
  if (shutDown_) return false;
  // The wrapper holds the host only weakly and checks shutdown again when it runs, so calls queued
  // before shutdown are dropped.
  return doScheduleOnMainThread([weakHost = weak_from_this(), call = std::move(call)] {
    const BrowserHostPtr host = weakHost.lock();
    if (host && !host->isShutDown()) call();
  });
}

BrowserStreamPtr BrowserHost::createStream(const BrowserStreamRequest& request) {
  if (shutDown_) return nullptr;
  return doCreateStream(request);
}

void BrowserHost::shutdown() {
  if (shutDown_.exchange(true)) return;
  onShutdown();
}

}  // namespace FB
