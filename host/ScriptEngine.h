#pragma once
// The page: a Duktape heap that runs the page script, with the page's
// globals (console, setTimeout, clearTimeout) and the bridge between page
// values and NPAPI values in both directions.
//
// Plug-in objects appear to the script as proxies: reading a member calls
// the plug-in (a method reads as a function), writing one sets the
// property, and the member names are enumerable.  Page values handed to the
// plug-in become NPAPI objects that call back into the heap.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include <duktape.h>

#include "host/Browser.h"
#include "host/MainLoop.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace qvhost {

class ScriptEngine : public PageScripting {
 public:
  ScriptEngine(Browser& browser, MainLoop& loop);
  ~ScriptEngine() override;
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  duk_context* context() { return ctx_; }
  Browser& browser() { return browser_; }
  MainLoop& loop() { return loop_; }

  // Runs source at the top level; gives the error text when it threw.
  std::optional<std::string> run(const std::string& source, const std::string& fileName);
  // Makes a global of the plug-in object (the reference is taken over).
  void setGlobalObject(const std::string& name, npapi::Object* object);

  npapi::Object* windowObject() override;

  // The first error a page callback let escape (a timer, for instance);
  // a browser would report it and carry on, the host stops with it.
  void reportUncaught(const std::string& message);
  std::optional<std::string> uncaughtError() const { return uncaught_; }
  // The page called host.exit: what ends a script from now on is the exit.
  bool exiting() const { return loop_.exitCode().has_value(); }

  // Value bridge (public for tests).  pushValue pushes the page value of v;
  // toVariant fills out, owned by the receiver.
  void pushValue(const npapi::Variant& v);
  void toVariant(duk_idx_t index, npapi::Variant& out);

  // Page values kept alive for the plug-in, by id.
  std::uint64_t keep(duk_idx_t index);
  void pushKept(std::uint64_t id);
  void release(std::uint64_t id);
  std::size_t keptCount() const { return keptCount_; }

  // Calls the function at the top of the stack (this = undefined) with n
  // arguments below it; the error text on failure, the result on the stack
  // either way.
  std::optional<std::string> call(duk_idx_t nargs);

  // Destroys the heap: every plug-in object the page held is released.
  void shutdown();
  // Once the plug-in is unloaded, frees the page objects it never released
  // (none, for a plug-in that gives back what it holds); gives their count.
  static std::size_t freeUnreleasedObjects();

  // The wrapper of a plug-in object is gone: the next one is made anew.
  void forgetWrapper(npapi::Object* object);
  std::size_t wrapperCount() const { return wrappers_.size(); }

  struct PageObject;
  std::set<PageObject*>& pageObjects() { return pageObjects_; }

 private:
  void installGlobals();
  // Pushes the one wrapper of object, taking over the reference given.
  void pushPluginObject(npapi::Object* object);

  Browser& browser_;
  MainLoop& loop_;
  duk_context* ctx_ = nullptr;
  std::uint64_t nextKept_ = 1;
  std::size_t keptCount_ = 0;
  std::unordered_map<std::uint64_t, void*> keptPointers_;
  // Each plug-in object's page wrapper, not kept alive by this map.
  std::unordered_map<npapi::Object*, void*> wrappers_;
  std::optional<std::string> uncaught_;
  std::set<PageObject*> pageObjects_;
};

// Text between the engine's internal form (each UTF-16 unit encoded on its
// own) and the WTF-8 the NPAPI binding speaks.
std::string engineToWtf8(std::string_view engineText);
std::string wtf8ToEngine(std::string_view text);

}  // namespace qvhost
