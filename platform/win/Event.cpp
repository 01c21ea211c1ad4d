/*
 * Keeps every event in a process-wide table. Handles map to shared event objects, and names map
 * weakly to the same objects, so creating under a live name finds the existing one. Each call
 * looks up its handle under the table mutex, then works on the object under the object's own
 * mutex, so a waiter never holds the table lock. The shared_ptr a call takes keeps the object
 * alive even if its handle is closed meanwhile.
 */
#include "platform/win/Event.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/LastError.h"

namespace win {
namespace {

struct EventObject {
  std::mutex mutex;
  std::condition_variable changed;
  bool manualReset = false;
  bool signalled = false;
};

struct EventTable {
  std::mutex mutex;
  // Handles count up from 1, so 0 never names an event.
  HANDLE next = 1;
  std::map<HANDLE, std::shared_ptr<EventObject>> handles;
  // Names map to the object only while some handle keeps it alive.
  std::map<std::u16string, std::weak_ptr<EventObject>> names;
};

EventTable& table() {
  static EventTable instance;
  return instance;
}

std::shared_ptr<EventObject> lookup(HANDLE event) {
  EventTable& events = table();
  std::lock_guard lock(events.mutex);
  const auto found = events.handles.find(event);
  if (found == events.handles.end()) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->second;
}

}  // namespace

HANDLE CreateEventW(const void*, bool manualReset, bool initialState, std::u16string_view name) {
  EventTable& events = table();
  std::lock_guard lock(events.mutex);
  std::shared_ptr<EventObject> object;
  if (!name.empty()) {
    const auto named = events.names.find(std::u16string(name));
    // lock() gives null when the last handle is gone but the name entry remains; a new object then
    // replaces that entry.
    if (named != events.names.end()) object = named->second.lock();
  }
  // The last error is set on success too. When an object is found, its own reset mode and state
  // stay, and the arguments are ignored.
  setLastError(object ? ERROR_ALREADY_EXISTS : 0);
  if (!object) {
    object = std::make_shared<EventObject>();
    object->manualReset = manualReset;
    object->signalled = initialState;
    if (!name.empty()) events.names[std::u16string(name)] = object;
  }
  const HANDLE handle = events.next++;
  events.handles.emplace(handle, std::move(object));
  return handle;
}

bool SetEvent(HANDLE event) {
  const auto object = lookup(event);
  if (!object) return false;
  {
    std::lock_guard lock(object->mutex);
    object->signalled = true;
  }
  // Notifying after the object lock is released lets the woken thread take it at once. Only one
  // waiter is woken for auto-reset, since only one can consume the signal.
  if (object->manualReset) {
    object->changed.notify_all();
  } else {
    object->changed.notify_one();
  }
  return true;
}

bool ResetEvent(HANDLE event) {
  const auto object = lookup(event);
  if (!object) return false;
  std::lock_guard lock(object->mutex);
  object->signalled = false;
  return true;
}

DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds) {
  const auto object = lookup(event);
  if (!object) return WAIT_FAILED;
  std::unique_lock lock(object->mutex);
  // The predicate is rechecked after every wakeup, so a spurious wake, or a waiter beaten to an
  // auto-reset signal, goes back to waiting.
  const auto ready = [&] { return object->signalled; };
  if (milliseconds == INFINITE) {
    object->changed.wait(lock, ready);
  } else if (!object->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
    return WAIT_TIMEOUT;
  }
  // The waiter that passes clears the signal while still holding the lock, so the next waiter
  // finds it unsignalled.
  if (!object->manualReset) object->signalled = false;
  return WAIT_OBJECT_0;
}

bool CloseHandle(HANDLE event) {
  EventTable& events = table();
  std::lock_guard lock(events.mutex);
  const auto found = events.handles.find(event);
  if (found == events.handles.end()) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  events.handles.erase(found);
  // The sweep drops every expired name, not just this handle's. A name whose object still has
  // other handles stays.
  std::erase_if(events.names, [](const auto& entry) { return entry.second.expired(); });
  return true;
}

}  // namespace win
