#pragma once
// The page: a JavaScriptCore context that runs the page script, with the
// page's globals (console, timers, queueMicrotask, atob and btoa,
// TextEncoder and TextDecoder, window) and the bridge between page values
// and NPAPI values in both directions.
//
// Plug-in objects appear to the script as host objects (PluginObjects):
// reading a member calls the plug-in (a method reads as a function),
// writing one sets the property, and the member names are enumerable.
// Page values handed to the plug-in become NPAPI objects that call back
// into the context (PageObjects).
//
// Promise jobs run whenever the outermost call into the engine returns:
// after the script, after each timer, each call the plug-in makes into the
// page from the main loop, as a browser runs them after each task.

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/browser/Browser.h"
#include "host/browser/MainLoop.h"
#include "host/script/Protected.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace qvhost {

class PageObjects;
class PageTimers;
class PluginObjects;

class ScriptEngine : public PageScripting {
 public:
  ScriptEngine(Browser& browser, MainLoop& loop);
  ~ScriptEngine() override;
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // The engine the page's callbacks serve: one page per process.
  static ScriptEngine& current();

  JSGlobalContextRef context() const { return ctx_; }
  Browser& browser() { return browser_; }
  MainLoop& loop() { return loop_; }
  PluginObjects& pluginObjects() { return *pluginObjects_; }
  PageObjects& pageObjects() { return *pageObjects_; }
  PageTimers& timers() { return *timers_; }

  // Runs source at the top level; gives the error text when it threw.
  std::optional<std::string> run(const std::string& source, const std::string& fileName);
  // The value of source, or null with the error text in `error`.
  JSValueRef evaluate(const std::string& source, std::string* error = nullptr);
  // Calls fn; gives the error text when it threw, except while the page
  // exits (host.exit unwinds the script that called it).
  std::optional<std::string> call(JSObjectRef fn, JSObjectRef self, std::span<const JSValueRef> args,
                                  JSValueRef* result = nullptr);

  void setGlobal(const std::string& name, JSValueRef value);
  // Makes a global of the plug-in object (the reference is taken over).
  void setGlobalObject(const std::string& name, npapi::Object* object);

  npapi::Object* windowObject() override;

  // The first error a page callback let escape (a timer, a promise job);
  // a browser would report it and carry on, the host stops with it.
  void reportUncaught(const std::string& message);
  std::optional<std::string> uncaughtError() const { return uncaught_; }
  // The page called host.exit: what ends a script from now on is the exit.
  bool exiting() const { return loop_.exitCode().has_value(); }

  // Value bridge.  toValue gives the page value of v (v keeps its own
  // references); toVariant fills out, owned by the receiver.
  JSValueRef toValue(const npapi::Variant& v);
  void toVariant(JSValueRef value, npapi::Variant& out);
  // A page number as NPAPI carries it: whole numbers in the 32-bit range
  // as integers, others as doubles.
  static void numberVariant(double d, npapi::Variant& out);

  // A call from the plug-in into a page function (`self` may be null):
  // false when it threw, unless the page is exiting.  Inside a page's call
  // into the plug-in (a PluginCall below) the throw is the call's to
  // answer: when the call fails, the page gets its own exception back.
  // From the main loop (a notify callback, an event) nobody can catch it,
  // and it ends the run as an uncaught error does.
  bool callFromPlugin(JSObjectRef fn, JSObjectRef self, const npapi::Variant* args, std::uint32_t count,
                      npapi::Variant* result, bool construct = false);

  // Held while the page waits for the plug-in (a method call, a property
  // read or write); nested calls stack.
  class PluginCall {
   public:
    explicit PluginCall(ScriptEngine& engine) : engine_(engine), outer_(std::exchange(engine.pluginCall_, this)) {}
    ~PluginCall() { engine_.pluginCall_ = outer_; }
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;

    // The last exception a page function threw while the plug-in ran; null
    // when none did.
    JSValueRef pageException() const { return thrown_.get(); }

   private:
    friend class ScriptEngine;
    ScriptEngine& engine_;
    PluginCall* outer_;
    Protected thrown_;
  };

  // The own enumerable member names of a page object, in page order.
  std::vector<std::string> memberNames(JSObjectRef object);

  // Page objects the plug-in holds; wrappers of plug-in objects alive.
  std::size_t keptCount() const;
  std::size_t wrapperCount() const;

  // Page code may have run since the epoch was read: what was cached of page
  // values (a typed array's bytes) is stale.
  std::uint64_t epoch() const { return epoch_; }
  void pageMayHaveRun() { ++epoch_; }

  // After each task of the main loop: gives back what the collector let go.
  void afterTask();

  // Destroys the context: every plug-in object the page held is released,
  // page objects the plug-in still holds become shells.
  void shutdown();
  // Once the plug-in is unloaded, frees the page objects it never released;
  // gives their count.
  static std::size_t freeUnreleasedObjects();

 private:
  void installGlobals();

  Browser& browser_;
  MainLoop& loop_;
  JSGlobalContextRef ctx_ = nullptr;
  std::unique_ptr<PluginObjects> pluginObjects_;
  std::unique_ptr<PageObjects> pageObjects_;
  std::unique_ptr<PageTimers> timers_;
  Protected objectKeys_;  // the page's Object.keys, as the page started
  std::uint64_t epoch_ = 1;
  PluginCall* pluginCall_ = nullptr;  // the innermost call into the plug-in
  std::optional<std::string> uncaught_;
};

}  // namespace qvhost
