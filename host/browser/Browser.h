#pragma once
// The browser side of NPAPI: the function table the plug-in calls
// (identifiers, objects, variants, URL requests, calls on the main thread),
// the plug-in library (loaded, initialised, shut down, unloaded) and the
// one embedded instance of "application/x-qvplugin".
//
// One Browser exists per process: the plug-in's calls carry no context of
// their own but the instance.

#include <atomic>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>

#include "host/browser/BrowserWindows.h"
#include "host/browser/HostNetwork.h"
#include "host/browser/MainLoop.h"
#include "platform/fb/PostBufferPool.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace qvhost {

// The page's side of scripting, as the browser needs it.
class PageScripting {
 public:
  virtual ~PageScripting() = default;
  // The page's window object, retained for the caller.
  virtual npapi::Object* windowObject() = 0;
};

// Splits a plug-in's post buffer into header lines and body.  The buffer
// is header lines, an empty line, then the body; a buffer whose first line
// is not a header is all body.  The request's body is a copy of it, in a
// buffer of `bodies`: the plug-in's buffer is its own again once the
// request call returns.
void splitPostBuffer(std::string_view buffer, HttpRequest& request, FB::PostBufferPool& bodies);

class Browser {
 public:
  Browser(MainLoop& loop, std::unique_ptr<HostNetwork> network);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  static Browser& current();
  MainLoop& loop() { return loop_; }
  void setScripting(PageScripting* scripting) { scripting_ = scripting; }

  // Loads the library and calls its entry points.  Gives an error text, or
  // nothing on success.
  std::optional<std::string> load(const std::string& path);
  // Creates the embedded object with a window; gives an error text or
  // nothing.
  std::optional<std::string> createInstance();
  // The instance's scriptable object, retained for the caller; null when
  // the plug-in offers none.
  npapi::Object* scriptableObject();
  // Ends every request, destroys the instance.
  void destroyInstance();
  // Shuts the library down and unloads it.
  void unload();

  const npapi::PluginFuncs& plugin() const { return pluginFuncs_; }
  npapi::NPP npp() { return &npp_; }
  bool instanceAlive() const { return instanceAlive_; }

  // The exception the plug-in set during the last call, taken once.
  std::optional<std::string> takeException();
  void setException(const std::string& message) { exception_ = message; }

  // Identifiers: strings interned for the process, integers carried in the
  // identifier itself.
  npapi::Identifier stringIdentifier(const std::string& name);
  // An integer identifier carries its value in the identifier itself,
  // tagged by the low bit that no interned string's address has: page
  // arrays are read element by element, and a table entry per index would
  // cost a lookup and an allocation for each.
  static npapi::Identifier intIdentifier(std::int32_t value) {
    return reinterpret_cast<npapi::Identifier>(
        static_cast<std::uintptr_t>(static_cast<std::uint32_t>(value)) << 1 | kIntTag);
  }
  static bool isStringIdentifier(npapi::Identifier id) { return id && !isIntIdentifier(id); }
  static std::string identifierText(npapi::Identifier id);
  // An integer identifier's value; INT32_MIN for a string identifier.
  static std::int32_t identifierInt(npapi::Identifier id) {
    if (!isIntIdentifier(id)) return INT32_MIN;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id) >> 1));
  }

  static npapi::BrowserFuncs functionTable();

  // A call the plug-in wants on the main thread (safe from any thread).  It
  // runs only while the instance that asked is alive.
  void postPluginCall(npapi::AsyncCall call, void* userData);

  // URL requests from the plug-in.
  npapi::Error requestUrl(const char* url, const std::string& method, std::string_view postBuffer,
                          void* notifyData);
  npapi::Error destroyStream(npapi::Stream* stream, npapi::Reason reason);

  PageScripting* scripting() { return scripting_; }
  // The browser's windows; the embedded object lives in the frame.
  BrowserWindows& windows() { return windows_; }
  void setWindowless(bool windowless) { windowless_ = windowless; }

 private:
  static constexpr std::uintptr_t kIntTag = 1;
  static bool isIntIdentifier(npapi::Identifier id) { return (reinterpret_cast<std::uintptr_t>(id) & kIntTag) != 0; }

  struct Identifier;
  struct HostStream;

  void onResponse(std::uint64_t id, const ResponseHead& head);
  void onData(std::uint64_t id, std::string_view data);
  void onDone(std::uint64_t id, npapi::Reason reason);
  // The stream while the plug-in still wants its bytes; null otherwise.
  HostStream* liveStream(std::uint64_t id);
  std::optional<std::size_t> offer(std::uint64_t id, std::string_view data);
  void waitForPlugin(std::uint64_t id);
  void offerKept(std::uint64_t id);

  MainLoop& loop_;
  std::unique_ptr<HostNetwork> network_;
  BrowserWindows windows_;
  PageScripting* scripting_ = nullptr;
  void* library_ = nullptr;
  bool initialized_ = false;
  npapi::BrowserFuncs browserFuncs_{};
  npapi::PluginFuncs pluginFuncs_{};
  npapi::Instance npp_{};
  std::atomic<bool> instanceAlive_ = false;
  std::atomic<std::uint64_t> instanceCount_ = 0;
  bool windowless_ = false;
  npapi::Window window_{};
  std::optional<std::string> exception_;
  std::unordered_map<std::string, std::unique_ptr<Identifier>> stringIds_;
  std::uint64_t nextStream_ = 1;
  std::map<std::uint64_t, std::unique_ptr<HostStream>> streams_;
  // The copies of post bodies, kept for the next requests: a plug-in that
  // uploads block after block then costs no new memory per block.
  FB::PostBufferPool postBodies_;
};

}  // namespace qvhost
