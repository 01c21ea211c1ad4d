#pragma once
// Window events the framework delivers to the plug-in object, and the
// source/sink pair that carries them.

#include <cstdint>
#include <memory>
#include <vector>

namespace FB {

struct PluginEvent {
  virtual ~PluginEvent() = default;
};
struct MouseDownEvent : PluginEvent {
  int x = 0, y = 0;
};
struct MouseUpEvent : PluginEvent {
  int x = 0, y = 0;
};
struct MouseMoveEvent : PluginEvent {
  int x = 0, y = 0;
};
struct MouseEnteredEvent : PluginEvent {};
struct MouseExitedEvent : PluginEvent {};
struct AttachedEvent : PluginEvent {};
struct DetachedEvent : PluginEvent {};
struct RefreshEvent : PluginEvent {};
// A native window message the framework passes on unchanged.
struct WindowsEvent : PluginEvent {
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

class PluginEventSource;

class PluginEventSink {
 public:
  virtual ~PluginEventSink() = default;
  // Gives true when the event was handled.
  virtual bool HandleEvent(PluginEvent* event, PluginEventSource* source) = 0;
};

class PluginEventSource {
 public:
  virtual ~PluginEventSource() = default;

  // Observers are held weakly: one that has gone is skipped.
  void AttachObserver(const std::shared_ptr<PluginEventSink>& sink);
  void DetachObserver(const std::shared_ptr<PluginEventSink>& sink);
  // Gives true when one observer handled the event; later ones do not see it.
  bool SendEvent(PluginEvent* event);

 private:
  std::vector<std::weak_ptr<PluginEventSink>> observers_;
};

}  // namespace FB
