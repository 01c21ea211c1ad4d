#pragma once
// Plug-in objects as the page sees them: host objects whose members are the
// plug-in's (a method reads as a function bound to its object, a property
// calls the plug-in to read and write), listed in the plug-in's order.
//
// A browser keeps one script object per plug-in object while the page can
// reach it, so the page may compare what the plug-in hands back.  The
// wrappers are found again through a table of weak references in the page,
// which never hands out a wrapper the collector has condemned.  A wrapper or
// bound method holds one reference to its plug-in object; the collector's
// finalizers only note it, and the reference is given back after the task
// (the plug-in's code may call into the page as it lets go, which a
// finalizer must not).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "host/script/Protected.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace qvhost {

class ScriptEngine;

class PluginObjects {
 public:
  explicit PluginObjects(ScriptEngine& engine);
  ~PluginObjects();
  PluginObjects(const PluginObjects&) = delete;
  PluginObjects& operator=(const PluginObjects&) = delete;

  // Once the context exists: the page's table of weak references (an object
  // with find, keep and forget) and the prototype bound methods share.
  void start(JSObjectRef table);

  // The one wrapper of object, taking over the reference given.
  JSObjectRef wrap(npapi::Object* object);
  // A member function read from object, bound to it (one reference of its
  // own).
  JSObjectRef bindMethod(npapi::Object* object, npapi::Identifier name);
  // The plug-in object behind a wrapper; null for any other value.
  npapi::Object* unwrap(JSValueRef value) const;

  // Gives back the references of wrappers and methods the collector
  // finalized.
  void releaseFinalized();
  // Before the context goes: the table goes with it.
  void stop();

  // Wrappers not yet finalized.
  std::size_t count() const;

  // Called by the finalizers: a reference to give back, and for a wrapper
  // its entry in the table.
  void finalized(npapi::Object* object, bool wrapper);

 private:
  JSValueRef callTable(const Protected& fn, std::span<const JSValueRef> args);

  ScriptEngine& engine_;
  JSClassRef wrapperClass_ = nullptr;
  JSClassRef methodClass_ = nullptr;
  Protected find_;
  Protected keep_;
  Protected forget_;
  mutable std::mutex mutex_;
  std::vector<npapi::Object*> toRelease_;
  std::vector<npapi::Object*> deadWrappers_;
  std::size_t live_ = 0;
};

}  // namespace qvhost
