#pragma once
// The application's message loop object: message filters see every message
// first (a dialog's IsDialogMessageW), idle handlers run when the queue is
// empty.  One loop is registered per thread with the module, so that the
// windows made inside a capture run find the run's loop.

#include <vector>

#include "platform/gui/MessageQueue.h"

namespace win {

class MessageFilter {
 public:
  virtual ~MessageFilter() = default;
  // True: the message was handled and goes no further.
  virtual bool preTranslateMessage(MSG* message) = 0;
};

class IdleHandler {
 public:
  virtual ~IdleHandler() = default;
  virtual bool onIdle() = 0;
};

class MessageLoop {
 public:
  void addMessageFilter(MessageFilter* filter);
  void removeMessageFilter(MessageFilter* filter);
  void addIdleHandler(IdleHandler* handler);
  void removeIdleHandler(IdleHandler* handler);
  // Until WM_QUIT; gives its exit code.  Filters are asked newest first.
  int run();

 private:
  std::vector<MessageFilter*> filters_;
  std::vector<IdleHandler*> idlers_;
};

// The module's loop map, one loop per thread, guarded by the module lock.
class AppModule {
 public:
  static bool addMessageLoop(MessageLoop* loop);
  static bool removeMessageLoop();
  static MessageLoop* getMessageLoop();
};

}  // namespace win
