#pragma once
// Page values handed to the plug-in: each becomes an NPAPI object of the
// host's page class, which keeps the value alive (and the page running)
// until the plug-in gives it back, and answers the plug-in's calls through
// the engine.  One page object is one NPAPI object for as long as the
// plug-in holds it, as in a browser: a listener handed over twice is the
// same object both times, which is how the plug-in finds the one to remove.
//
// Page arrays are read by the plug-in one element at a time, by integer
// identifier.  Such a read goes to the engine by index, never through a
// name; a typed array's elements are read straight from its bytes, which
// stay put as long as no page code runs in between (the engine's epoch).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <map>

#include "platform/fb/npapi/NpapiTypes.h"

namespace qvhost {

class ScriptEngine;

class PageObjects {
 public:
  explicit PageObjects(ScriptEngine& engine) : engine_(engine) {}
  ~PageObjects();
  PageObjects(const PageObjects&) = delete;
  PageObjects& operator=(const PageObjects&) = delete;

  // The NPAPI object for the page's object, with one more reference for the
  // caller: the one the plug-in holds already, or a new one; null when the
  // engine cannot make one.
  npapi::Object* make(JSObjectRef object);
  // The page object behind one of ours; null for any other NPAPI object and
  // for ours whose page has gone.
  static bool isPageObject(const npapi::Object* object);
  static JSObjectRef pageValue(const npapi::Object* object);

  ScriptEngine& engine() const { return engine_; }
  // Page objects the plug-in holds now.
  std::size_t count() const { return live_.size(); }

  // The page goes: the objects the plug-in still holds stay valid as empty
  // shells, which fail every call.
  void detachAll();
  // Once the plug-in is unloaded, frees the shells it never gave back (none,
  // for a plug-in that gives back what it holds); gives their count.
  static std::size_t freeShells();

  struct Entry;
  // The plug-in gave back its last reference to a live entry.
  void forget(Entry* entry);

 private:
  ScriptEngine& engine_;
  std::map<JSObjectRef, Entry*> live_;
};

}  // namespace qvhost
