/*
 * The browser side of NPAPI: free functions fill the table the plug-in calls, and each either
 * forwards to the object's class hooks or to the one current Browser. The Browser loads the
 * library, creates one embedded instance and later destroys it, and runs the plug-in's URL
 * requests as streams. A request gets a stream id in streams_. The network's callbacks find it by
 * that id: onResponse opens the plug-in stream, and onData offers bytes through writeready and
 * write. Bytes the plug-in refuses are kept, the network is paused and a timer offers them again.
 * onDone ends the stream and sends urlnotify.
 */
#include "host/browser/Browser.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/AsciiText.h"

namespace qvhost {

namespace {

// Set by the constructor and cleared only by the Browser it names; current() dereferences it
// unchecked, so table functions that use it must only run while that Browser exists.
Browser* g_current = nullptr;

// The type load requires at the start of the plug-in's description, and the one createInstance
// embeds.
constexpr const char* kMimeType = "application/x-qvplugin";

// --- the function table ---------------------------------------------------

void* memAlloc(std::uint32_t size) { return std::malloc(size ? size : 1); }
// Frees what memAlloc gave; memAlloc turns a size of zero into one byte before calling malloc.
void memFree(void* p) { std::free(p); }

// Either way the new object has its class set and a count of 1, the caller's reference; a null
// class gives null.
npapi::Object* createObject(npapi::NPP npp, npapi::Class* cls) {
  if (!cls) return nullptr;
  npapi::Object* obj = cls->allocate ? cls->allocate(npp, cls)
                                     : static_cast<npapi::Object*>(std::malloc(sizeof(npapi::Object)));
  if (!obj) return nullptr;
  obj->_class = cls;
  obj->referenceCount = 1;
  return obj;
}

npapi::Object* retainObject(npapi::Object* obj) {
  if (obj) ++obj->referenceCount;
  return obj;
}

// A count already at 0 is left alone; at the last release the class's deallocate frees the object,
// otherwise free matches createObject's malloc.
void releaseObject(npapi::Object* obj) {
  if (!obj || obj->referenceCount == 0) return;
  if (--obj->referenceCount > 0) return;
  if (obj->_class && obj->_class->deallocate) obj->_class->deallocate(obj);
  else std::free(obj);
}

// A failed call then leaves a void result, which the caller can release without harm.
void clearResult(npapi::Variant* result) {
  if (result) result->type = npapi::kVoid;
}

// A missing object or hook gives false, as for each forwarder below; the object's class pointer
// itself is used unchecked.
bool invoke(npapi::NPP, npapi::Object* obj, npapi::Identifier name, const npapi::Variant* args,
            std::uint32_t count, npapi::Variant* result) {
  clearResult(result);
  return obj && obj->_class->invoke && obj->_class->invoke(obj, name, args, count, result);
}

bool invokeDefault(npapi::NPP, npapi::Object* obj, const npapi::Variant* args, std::uint32_t count,
                   npapi::Variant* result) {
  clearResult(result);
  return obj && obj->_class->invokeDefault && obj->_class->invokeDefault(obj, args, count, result);
}

// Only classes of struct version 2 or later have the construct and enumerate slots, so older
// classes are never read past their end.
bool construct(npapi::NPP, npapi::Object* obj, const npapi::Variant* args, std::uint32_t count,
               npapi::Variant* result) {
  clearResult(result);
  return obj && obj->_class->structVersion >= 2 && obj->_class->construct &&
         obj->_class->construct(obj, args, count, result);
}

bool getProperty(npapi::NPP, npapi::Object* obj, npapi::Identifier name, npapi::Variant* result) {
  clearResult(result);
  return obj && obj->_class->getProperty && obj->_class->getProperty(obj, name, result);
}

bool setProperty(npapi::NPP, npapi::Object* obj, npapi::Identifier name, const npapi::Variant* value) {
  return obj && obj->_class->setProperty && obj->_class->setProperty(obj, name, value);
}

bool removeProperty(npapi::NPP, npapi::Object* obj, npapi::Identifier name) {
  return obj && obj->_class->removeProperty && obj->_class->removeProperty(obj, name);
}

bool hasProperty(npapi::NPP, npapi::Object* obj, npapi::Identifier name) {
  return obj && obj->_class->hasProperty && obj->_class->hasProperty(obj, name);
}

bool hasMethod(npapi::NPP, npapi::Object* obj, npapi::Identifier name) {
  return obj && obj->_class->hasMethod && obj->_class->hasMethod(obj, name);
}

// The out values are cleared first, so a false result always leaves null and 0.
bool enumerate(npapi::NPP, npapi::Object* obj, npapi::Identifier** names, std::uint32_t* count) {
  *names = nullptr;
  *count = 0;
  return obj && obj->_class->structVersion >= 2 && obj->_class->enumerate &&
         obj->_class->enumerate(obj, names, count);
}

// A string value is freed with free, so it must come from memAlloc; the type is reset to void, so
// a second release does nothing.
void releaseVariantValue(npapi::Variant* v) {
  if (!v) return;
  if (v->type == npapi::kString) std::free(const_cast<char*>(v->value.stringValue.utf8));
  if (v->type == npapi::kObject) releaseObject(v->value.objectValue);
  v->type = npapi::kVoid;
}

// A null message is kept as an empty one, until takeException takes it.
void setExceptionFn(npapi::Object*, const char* message) {
  Browser::current().setException(message ? message : "");
}

// A null name gives a null identifier, with nothing interned.
npapi::Identifier getStringIdentifier(const char* name) {
  return name ? Browser::current().stringIdentifier(name) : nullptr;
}

// Each null name gives a null entry in ids.
void getStringIdentifiers(const char** names, std::int32_t count, npapi::Identifier* ids) {
  for (std::int32_t i = 0; i < count; ++i) ids[i] = getStringIdentifier(names[i]);
}

npapi::Identifier getIntIdentifier(std::int32_t value) { return Browser::intIdentifier(value); }

bool identifierIsString(npapi::Identifier id) { return Browser::isStringIdentifier(id); }

// Integer and null identifiers give null; the text is a malloc'd copy the caller frees with
// memfree.
char* utf8FromIdentifier(npapi::Identifier id) {
  if (!id || !Browser::isStringIdentifier(id)) return nullptr;
  const std::string text = Browser::identifierText(id);
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A string identifier gives INT32_MIN.
std::int32_t intFromIdentifier(npapi::Identifier id) { return Browser::identifierInt(id); }

// May come from any thread; postPluginCall decides whether the call ever runs.
void pluginThreadAsyncCall(npapi::NPP, npapi::AsyncCall call, void* userData) {
  Browser::current().postPluginCall(call, userData);
}

// Each supported variable writes value and gives no error; any other gives a generic error and
// leaves value unwritten.
npapi::Error getValue(npapi::NPP, npapi::BrowserVariable variable, void* value) {
  if (!value) return npapi::kInvalidParam;
  switch (variable) {
    case npapi::kBrowserWindowObject: {
      PageScripting* page = Browser::current().scripting();
      // No page scripting, or no window object, writes null and gives a generic error.
      npapi::Object* window = page ? page->windowObject() : nullptr;
      *static_cast<npapi::Object**>(value) = window;
      return window ? npapi::kNoError : npapi::kGenericError;
    }
    case npapi::kBrowserSupportsWindowless:
      *static_cast<npapi::Bool*>(value) = true;
      return npapi::kNoError;
    case npapi::kBrowserSupportsXEmbedBool:
      *static_cast<npapi::Bool*>(value) = false;
      return npapi::kNoError;
    default:
      return npapi::kGenericError;
  }
}

// Only the window flag is accepted; the pointer itself carries the flag, so a null value means
// windowed is false, and createInstance then gives the plug-in a drawable.
npapi::Error setValue(npapi::NPP, npapi::PluginVariable variable, void* value) {
  if (variable != npapi::kPluginWindowBool) return npapi::kGenericError;
  Browser::current().setWindowless(value == nullptr);
  return npapi::kNoError;
}

npapi::Error getUrlNotify(npapi::NPP, const char* url, const char* target, void* notifyData) {
  // Only streams to the plug-in are offered: no page to navigate here.
  if (target) return npapi::kInvalidParam;
  return Browser::current().requestUrl(url, "GET", {}, notifyData);
}

npapi::Error postUrlNotify(npapi::NPP, const char* url, const char* target, std::uint32_t len, const char* buf,
                           npapi::Bool file, void* notifyData) {
  if (target || file) return npapi::kInvalidParam;
  // A null buffer is an empty body; len is then ignored.
  return Browser::current().requestUrl(url, "POST", std::string_view(buf ? buf : "", buf ? len : 0), notifyData);
}

npapi::Error destroyStreamFn(npapi::NPP, npapi::Stream* stream, npapi::Reason reason) {
  return Browser::current().destroyStream(stream, reason);
}

// The user agent text the plug-in is given.
const char* userAgent(npapi::NPP) { return "qvhost/1.0"; }
// Status text is ignored.
void status(npapi::NPP, const char*) {}

}  // namespace

// --- post buffers ---------------------------------------------------------

void splitPostBuffer(std::string_view buffer, HttpRequest& request, FB::PostBufferPool& bodies) {
  std::size_t pos = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body = buffer;
  // Example: "Type: a\r\n\r\nxyz" gives the header ("Type", "a") and body "xyz". A line with no
  // colon, or one starting with a colon, stops the scan with body still the whole buffer and no
  // headers stored; so does a buffer with no empty line.
  for (;;) {
    const std::size_t end = buffer.find('\n', pos);
    if (end == std::string_view::npos) break;
    std::string_view line = buffer.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      request.headers = std::move(headers);
      body = buffer.substr(end + 1);
      break;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) break;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && base::isSpaceOrTab(value.front())) value.remove_prefix(1);
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    pos = end + 1;
  }
  // The body buffer comes from the pool; fill gives where to copy and setSize records the length.
  request.body = bodies.take(body.size());
  // memcpy, never an element-wise copy: char to unsigned char is not a
  // trivial copy to the library, which would then move an upload block a
  // byte at a time.
  if (!body.empty()) std::memcpy(request.body->fill(), body.data(), body.size());
  request.body->setSize(body.size());
}

// An interned name; its heap address is the identifier, fixed while the map rehashes, and its
// alignment leaves the low bit clear for kIntTag.
struct Browser::Identifier {
  std::string text;
};

// One plug-in request, owned by streams_ under its id; stream.ndata points back here, which is how
// destroyStream finds it.
struct Browser::HostStream {
  std::uint64_t networkId = 0;
  std::string url;
  std::optional<std::string> headers;
  void* notifyData = nullptr;
  // Handed to the plug-in by address, which stays fixed as the stream lives on the heap.
  npapi::Stream stream{};
  // Bytes the plug-in has taken so far, passed as the write offset.
  std::uint64_t offset = 0;
  // Set once NPP_NewStream accepts the stream; only a started stream gets NPP_DestroyStream.
  bool started = false;
  bool stopped = false;  // the plug-in destroyed it; nothing more is written
  // Bytes the plug-in has not taken yet, offered again later; the network
  // holds the rest back meanwhile.
  std::string kept;
  // The transfer ended while bytes were kept: the plug-in hears of it once
  // it has taken them.
  std::optional<npapi::Reason> endAfterKept;
};

// The last Browser built becomes current; npp_.ndata lets the instance lead back to it.
Browser::Browser(MainLoop& loop, std::unique_ptr<HostNetwork> network)
    : loop_(loop), network_(std::move(network)) {
  g_current = this;
  browserFuncs_ = functionTable();
  npp_.ndata = this;
}

// The instance goes first, its requests with it, then the library is shut down and unloaded.
Browser::~Browser() {
  destroyInstance();
  unload();
  if (g_current == this) g_current = nullptr;
}

Browser& Browser::current() { return *g_current; }

// A null call, or none while no instance is alive, is dropped at once.
void Browser::postPluginCall(npapi::AsyncCall call, void* userData) {
  if (!call || !instanceAlive_) return;
  // A call for an instance that has gone is dropped, as the plug-in's code
  // may be gone with it.
  loop_.post([this, call, userData, instance = instanceCount_.load()] {
    // The instance count taken at posting must still match, so a call from one instance never runs
    // on a later one; both fields are atomic, as posting may happen on another thread.
    if (instanceAlive_ && instance == instanceCount_) call(userData);
  });
}

npapi::BrowserFuncs Browser::functionTable() {
  npapi::BrowserFuncs f{};
  // The size tells the plug-in which slots the table has.
  f.size = sizeof f;
  f.version = (npapi::kVersionMajor << 8) | npapi::kVersionMinor;
  f.destroystream = destroyStreamFn;
  f.status = status;
  f.uagent = userAgent;
  f.memalloc = memAlloc;
  f.memfree = memFree;
  f.geturlnotify = getUrlNotify;
  f.posturlnotify = postUrlNotify;
  f.getvalue = getValue;
  f.setvalue = setValue;
  f.getstringidentifier = getStringIdentifier;
  f.getstringidentifiers = getStringIdentifiers;
  f.getintidentifier = getIntIdentifier;
  f.identifierisstring = identifierIsString;
  f.utf8fromidentifier = utf8FromIdentifier;
  f.intfromidentifier = intFromIdentifier;
  f.createobject = createObject;
  f.retainobject = retainObject;
  f.releaseobject = releaseObject;
  f.invoke = invoke;
  f.invokeDefault = invokeDefault;
  f.getproperty = getProperty;
  f.setproperty = setProperty;
  f.removeproperty = removeProperty;
  f.hasproperty = hasProperty;
  f.hasmethod = hasMethod;
  f.releasevariantvalue = releaseVariantValue;
  f.setexception = setExceptionFn;
  f.enumerate = enumerate;
  f.pluginthreadasynccall = pluginThreadAsyncCall;
  f.construct = construct;
  return f;
}

// RTLD_NOW resolves every symbol now, so a library with unresolved ones fails here; on any later
// failure the library stays open until unload.
std::optional<std::string> Browser::load(const std::string& path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) return std::string("cannot load the plug-in: ") + dlerror();
  const auto initialize = reinterpret_cast<npapi::InitializeFn>(dlsym(library_, "NP_Initialize"));
  const auto describe = reinterpret_cast<npapi::GetMimeDescriptionFn>(dlsym(library_, "NP_GetMIMEDescription"));
  if (!initialize || !dlsym(library_, "NP_Shutdown")) return "the library has no NPAPI entry points";
  // The plug-in must claim the type the page embeds.
  if (!describe || !std::string_view(describe()).starts_with(std::string(kMimeType) + ":"))
    return std::string("the plug-in does not handle ") + kMimeType;
  // Cleared and sized before NP_Initialize, so slots the plug-in leaves out read as null.
  pluginFuncs_ = npapi::PluginFuncs{};
  pluginFuncs_.size = sizeof pluginFuncs_;
  const npapi::Error error = initialize(&browserFuncs_, &pluginFuncs_);
  if (error != npapi::kNoError) return "NP_Initialize failed with error " + std::to_string(error);
  // Set as soon as NP_Initialize succeeds, so unload calls NP_Shutdown even when the table then
  // proves incomplete.
  initialized_ = true;
  // These three are called without checks later, so each must be present.
  if (!pluginFuncs_.newp || !pluginFuncs_.destroy || !pluginFuncs_.getvalue)
    return "the plug-in gave an incomplete function table";
  return std::nullopt;
}

std::optional<std::string> Browser::createInstance() {
  // argn and argv point into these strings, which must outlive the NPP_New call; type is a copy
  // because NPP_New takes a non-const pointer.
  std::vector<std::string> names = {"type", "width", "height"};
  std::vector<std::string> values = {kMimeType, "1", "1"};
  std::vector<char*> argn, argv;
  for (std::size_t i = 0; i < names.size(); ++i) {
    argn.push_back(names[i].data());
    argv.push_back(values[i].data());
  }
  std::string type = kMimeType;
  const npapi::Error error = pluginFuncs_.newp(type.data(), &npp_, npapi::kModeEmbed,
                                               static_cast<std::int16_t>(names.size()), argn.data(), argv.data(),
                                               nullptr);
  if (error != npapi::kNoError) return "NPP_New failed with error " + std::to_string(error);
  // Only a successful NPP_New marks the instance alive and bumps the count that guards posted
  // calls.
  instanceAlive_ = true;
  ++instanceCount_;
  window_ = npapi::Window{};
  // The window handle is the frame's, carried in the pointer.
  window_.window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(windows_.frame()));
  window_.width = 1;
  window_.height = 1;
  window_.clipRect = {0, 0, 1, 1};
  // The plug-in can switch to windowless through setValue during NPP_New, before this is read.
  window_.type = windowless_ ? npapi::kWindowTypeDrawable : npapi::kWindowTypeWindow;
  if (pluginFuncs_.setwindow && pluginFuncs_.setwindow(&npp_, &window_) != npapi::kNoError)
    return "NPP_SetWindow failed";
  return std::nullopt;
}

npapi::Object* Browser::scriptableObject() {
  if (!instanceAlive_) return nullptr;
  npapi::Object* object = nullptr;
  // Any error from the plug-in gives null.
  if (pluginFuncs_.getvalue(&npp_, npapi::kPluginScriptableObject, &object) != npapi::kNoError) return nullptr;
  return object;
}

void Browser::destroyInstance() {
  if (!instanceAlive_) return;
  // Requests still running end as the user stopping them.
  while (!streams_.empty()) {
    const std::uint64_t id = streams_.begin()->first;
    network_->cancel(streams_.begin()->second->networkId);
    onDone(id, npapi::kReasonUserBreak);
  }
  // Cleared before NPP_Destroy, so calls the plug-in posts while being destroyed are dropped.
  instanceAlive_ = false;
  npapi::SavedData* saved = nullptr;
  pluginFuncs_.destroy(&npp_, &saved);
  // The saved data and its buffer are freed with free.
  if (saved) {
    std::free(saved->buf);
    std::free(saved);
  }
}

void Browser::unload() {
  if (initialized_) {
    // NP_Shutdown is looked up again, as load checks only that it exists.
    const auto shutdown = reinterpret_cast<npapi::ShutdownFn>(dlsym(library_, "NP_Shutdown"));
    if (shutdown) shutdown();
    initialized_ = false;
  }
  if (library_) dlclose(library_);
  library_ = nullptr;
}

std::optional<std::string> Browser::takeException() {
  // The moved-from optional still holds a value, hence the reset.
  std::optional<std::string> e = std::move(exception_);
  exception_.reset();
  return e;
}

npapi::Identifier Browser::stringIdentifier(const std::string& name) {
  // The same name always gives the same identifier; interned names live as long as the Browser.
  auto& slot = stringIds_[name];
  if (!slot) slot = std::make_unique<Identifier>(Identifier{name});
  return slot.get();
}

std::string Browser::identifierText(npapi::Identifier id) {
  // An integer identifier gives its decimal text, e.g. 5 gives "5"; null gives empty text.
  if (isIntIdentifier(id)) return std::to_string(identifierInt(id));
  return id ? static_cast<const Identifier*>(id)->text : std::string();
}

npapi::Error Browser::requestUrl(const char* url, const std::string& method, std::string_view postBuffer,
                                 void* notifyData) {
  if (!url || !*url) return npapi::kInvalidUrl;
  if (!instanceAlive_) return npapi::kInvalidInstanceError;
  HttpRequest request;
  request.url = url;
  request.method = method;
  // The plug-in's buffer is its own again once this call returns, so the
  // body is copied, into a buffer the pool keeps for the next one.
  if (method == "POST") splitPostBuffer(postBuffer, request, postBodies_);
  // The network stack counts the body itself.
  std::erase_if(request.headers, [](const auto& h) { return base::equalsNoCase(h.first, "Content-Length"); });
  // Ids start at 1 and are never reused.
  const std::uint64_t id = nextStream_++;
  auto stream = std::make_unique<HostStream>();
  stream->url = url;
  stream->notifyData = notifyData;
  NetworkHandler handler;
  // The handlers capture the id, not the stream, so a callback after the stream is gone finds
  // nothing and returns.
  handler.onResponse = [this, id](const ResponseHead& head) { onResponse(id, head); };
  handler.onData = [this, id](std::string_view data) { onData(id, data); };
  handler.onDone = [this, id](bool ok) { onDone(id, ok ? npapi::kReasonDone : npapi::kReasonNetworkError); };
  stream->networkId = network_->start(std::move(request), std::move(handler));
  // A network id of 0 is a failed start: the stream is dropped and no urlnotify follows.
  if (stream->networkId == 0) return npapi::kGenericError;
  streams_[id] = std::move(stream);
  return npapi::kNoError;
}

void Browser::onResponse(std::uint64_t id, const ResponseHead& head) {
  const auto it = streams_.find(id);
  if (it == streams_.end()) return;
  HostStream& s = *it->second;
  s.headers = head.headerText;
  s.stream.ndata = &s;
  s.stream.url = s.url.c_str();
  // A length past 32 bits is clamped to UINT32_MAX.
  s.stream.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(head.length, UINT32_MAX));
  s.stream.notifyData = s.notifyData;
  // The headers pointer refers to the text stored in the stream itself, so it stays valid while
  // the stream does.
  s.stream.headers = s.headers ? s.headers->c_str() : nullptr;
  std::string type = "application/octet-stream";
  std::uint16_t stype = npapi::kStreamNormal;
  const npapi::Error error = pluginFuncs_.newstream(&npp_, type.data(), &s.stream, false, &stype);
  // A refused stream is cancelled; as it never started it gets no NPP_DestroyStream, only
  // urlnotify with a user break.
  if (error != npapi::kNoError) {
    network_->cancel(s.networkId);
    onDone(id, npapi::kReasonUserBreak);
    return;
  }
  s.started = true;
}

Browser::HostStream* Browser::liveStream(std::uint64_t id) {
  const auto it = streams_.find(id);
  if (it == streams_.end() || !it->second->started || it->second->stopped) return nullptr;
  return it->second.get();
}

void Browser::onData(std::uint64_t id, std::string_view data) {
  HostStream* s = liveStream(id);
  if (!s) return;
  // What the plug-in has not taken yet goes first.
  if (!s->kept.empty()) {
    s->kept.append(data);
    return;
  }
  const std::optional<std::size_t> taken = offer(id, data);
  // Nothing is kept when the stream has ended or every byte was taken.
  if (!taken || *taken == data.size()) return;
  // Looked up again, as the plug-in may have ended the stream during the writes.
  s = liveStream(id);
  if (!s) return;
  s->kept.assign(data.substr(*taken));
  waitForPlugin(id);
}

// Hands the plug-in as much at a time as it says it is ready for, until it
// has taken every byte or takes no more for now (a ready size of 0, a
// write that takes nothing).  Gives the bytes taken; nothing when the
// stream has ended meanwhile.
std::optional<std::size_t> Browser::offer(std::uint64_t id, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // The plug-in may stop the stream from inside a write.
    HostStream* s = liveStream(id);
    if (!s) return std::nullopt;
    const std::int32_t ready = pluginFuncs_.writeready(&npp_, &s->stream);
    if (ready <= 0) break;
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(data.size() - done, std::size_t(ready)));
    // The offset is clamped to INT32_MAX past 2 GiB.
    const auto offset = static_cast<std::int32_t>(std::min<std::uint64_t>(s->offset, INT32_MAX));
    const std::int32_t taken = pluginFuncs_.write(&npp_, &s->stream, offset, size, const_cast<char*>(data.data() + done));
    // A negative write ends the stream as if the user had stopped it.
    if (taken < 0) {
      network_->cancel(s->networkId);
      onDone(id, npapi::kReasonUserBreak);
      return std::nullopt;
    }
    if (taken == 0) break;
    // A plug-in claiming more than it was given advances only by what it was given.
    const auto used = static_cast<std::size_t>(std::min(taken, size));
    done += used;
    s->offset += used;
  }
  return done;
}

// The plug-in takes no more for now: the network holds the rest back, and
// the same bytes are offered again a moment later, as a browser does.  A
// timer, not the next turn of the loop: a plug-in that waits for something
// of its own would otherwise keep the loop spinning.
void Browser::waitForPlugin(std::uint64_t id) {
  constexpr std::chrono::milliseconds kOfferAgain{10};
  HostStream* s = liveStream(id);
  if (!s) return;
  // The network is paused before the timer is set; offerKept resumes it once nothing is kept.
  network_->pause(s->networkId);
  loop_.addTimer(kOfferAgain, [this, id] { offerKept(id); });
}

void Browser::offerKept(std::uint64_t id) {
  HostStream* s = liveStream(id);
  if (!s || s->kept.empty()) return;
  // Moved out for the offer, so kept reads as empty meanwhile.
  std::string kept = std::move(s->kept);
  const std::optional<std::size_t> taken = offer(id, kept);
  s = liveStream(id);
  // When the stream has ended, the bytes not taken are dropped with it.
  if (!taken || !s) return;
  kept.erase(0, *taken);
  s->kept = std::move(kept);
  // Bytes still kept wait another round.
  if (!s->kept.empty()) return waitForPlugin(id);
  network_->resume(s->networkId);
  // A transfer that ended while bytes were kept ends now.
  if (s->endAfterKept) onDone(id, *s->endAfterKept);
}

void Browser::onDone(std::uint64_t id, npapi::Reason reason) {
  const auto it = streams_.find(id);
  if (it == streams_.end()) return;
  // Only a normal end waits for kept bytes; errors and user breaks end at once, dropping them.
  if (reason == npapi::kReasonDone && !it->second->kept.empty() && !it->second->stopped) {
    it->second->endAfterKept = reason;
    return;
  }
  // Taken out of the map before the plug-in is called, so a call back into destroyStream or onDone
  // finds nothing.
  const std::unique_ptr<HostStream> s = std::move(it->second);
  streams_.erase(it);
  if (s->started && pluginFuncs_.destroystream) pluginFuncs_.destroystream(&npp_, &s->stream, reason);
  // Every stream that reaches here gets urlnotify, started or not.
  if (pluginFuncs_.urlnotify) pluginFuncs_.urlnotify(&npp_, s->url.c_str(), reason, s->notifyData);
}

npapi::Error Browser::destroyStream(npapi::Stream* stream, npapi::Reason reason) {
  if (!stream || !stream->ndata) return npapi::kInvalidParam;
  const auto* target = static_cast<const HostStream*>(stream->ndata);
  // Found by address, not id; a stream not in the map gives an invalid parameter.
  for (const auto& [id, s] : streams_) {
    if (s.get() != target) continue;
    // Ended on the loop's next turn, never inside the plug-in's own call.
    s->stopped = true;
    // The network is cancelled now, so no more data arrives; the posted onDone ends the stream
    // with the plug-in's reason.
    network_->cancel(s->networkId);
    loop_.post([this, id = id, reason] { onDone(id, reason); });
    return npapi::kNoError;
  }
  return npapi::kInvalidParam;
}

}  // namespace qvhost
