/*
 * Dispatches an event to weakly held sinks in attach order until one handles it.
 */
#include "platform/fb/PluginEvents.h"

#include <algorithm>

namespace FB {

void PluginEventSource::AttachObserver(const std::shared_ptr<PluginEventSink>& sink) {
  if (sink) observers_.push_back(sink);
}

void PluginEventSource::DetachObserver(const std::shared_ptr<PluginEventSink>& sink) {
  // Also prunes every observer that has expired.
  std::erase_if(observers_, [&](const std::weak_ptr<PluginEventSink>& w) {
    const auto s = w.lock();
    return !s || s == sink;
  });
}

bool PluginEventSource::SendEvent(PluginEvent* event) {
  // Iterating a copy lets sinks attach or detach during dispatch.
  const auto observers = observers_;
  for (const auto& weak : observers) {
    if (const auto sink = weak.lock(); sink && sink->HandleEvent(event, this)) return true;
  }
  return false;
}

}  // namespace FB
