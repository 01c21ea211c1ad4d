/*
 * Runs a thread's message loop with filter and idle hooks, and keeps a mutex-guarded map from each
 * thread id to its loop. run calls the idle handlers when PeekMessageW finds nothing, then blocks
 * in GetMessageW. It offers each message to the filters, newest first, and translates and
 * dispatches the message only if no filter claims it. Both hook lists are copied before use and
 * each entry is rechecked.
 */
#include "platform/gui/MessageLoop.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win/WindowTable.h"

namespace win {

void MessageLoop::addMessageFilter(MessageFilter* filter) { filters_.push_back(filter); }

void MessageLoop::removeMessageFilter(MessageFilter* filter) { std::erase(filters_, filter); }

void MessageLoop::addIdleHandler(IdleHandler* handler) { idlers_.push_back(handler); }

void MessageLoop::removeIdleHandler(IdleHandler* handler) { std::erase(idlers_, handler); }

int MessageLoop::run() {
  MSG message;
  for (;;) {
    // Idle handlers run only when nothing is waiting, just before GetMessageW falls back to the
    // scripted user.
    if (!PeekMessageW(&message, 0, 0, 0, PM_NOREMOVE)) {
      // Handlers may remove themselves while they run.
      const auto idlers = idlers_;
      for (IdleHandler* handler : idlers) {
        // Skips a handler that an earlier handler removed. A handler added during this pass waits
        // for the next idle pass.
        if (std::find(idlers_.begin(), idlers_.end(), handler) != idlers_.end()) handler->onIdle();
      }
    }
    if (!GetMessageW(&message, 0, 0, 0)) break;
    bool handled = false;
    const auto filters = filters_;
    for (auto filter = filters.rbegin(); filter != filters.rend() && !handled; ++filter) {
      // A filter removed by a newer filter while this message is handled is not asked.
      if (std::find(filters_.begin(), filters_.end(), *filter) == filters_.end()) continue;
      handled = (*filter)->preTranslateMessage(&message);
    }
    if (handled) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // PostQuitMessage(3) makes run return 3. When the scripted user walks away, GetMessageW leaves a
  // zeroed WM_QUIT and run returns 0.
  return static_cast<int>(message.wParam);
}

namespace {

struct LoopMap {
  std::mutex lock;
  std::map<DWORD, MessageLoop*> loops;
};

LoopMap& loopMap() {
  static LoopMap map;
  return map;
}

}  // namespace

bool AppModule::addMessageLoop(MessageLoop* loop) {
  auto& map = loopMap();
  const std::lock_guard guard(map.lock);
  // A thread that already has a loop keeps that loop and gets false.
  return map.loops.emplace(GetCurrentThreadId(), loop).second;
}

bool AppModule::removeMessageLoop() {
  auto& map = loopMap();
  const std::lock_guard guard(map.lock);
  return map.loops.erase(GetCurrentThreadId()) != 0;
}

MessageLoop* AppModule::getMessageLoop() {
  auto& map = loopMap();
  const std::lock_guard guard(map.lock);
  const auto found = map.loops.find(GetCurrentThreadId());
  return found == map.loops.end() ? nullptr : found->second;
}

}  // namespace win
