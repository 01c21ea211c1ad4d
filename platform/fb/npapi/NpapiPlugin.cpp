// The library's NPAPI entry points and the plug-in functions the browser
// calls for every embedded instance.  This file is the whole of the
// library's exported surface; everything else stays hidden.

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/fb/FactoryBase.h"
#include "platform/fb/PluginCore.h"
#include "platform/fb/PluginWindow.h"
#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiBrowserHost.h"
#include "platform/fb/npapi/NpapiStream.h"

// Supplied by the plug-in: the process-wide factory.
FB::FactoryBasePtr getFactoryInstance();

namespace FB::Npapi {

namespace {

// Returned as is by NP_GetMIMEDescription; its type is the same one newInstance falls back to when
// the browser passes no type.
constexpr const char* kMimeDescription = "application/x-qvplugin::Quilvane Plugin;";
constexpr const char* kPluginName = "QVPlugin";
constexpr const char* kPluginDescription = "Quilvane Plugin";

// What the binding keeps for one embedded object.
struct InstanceData {
  // One browser host per embedded instance, kept until destroyInstance shuts it down after the
  // instance is gone.
  std::shared_ptr<NpapiBrowserHost> host;
  std::unique_ptr<PluginInstance> instance;
  std::unique_ptr<PluginWindow> window;
  // The browser window pointer the current PluginWindow was made for; setWindow compares against
  // it to tell a move from a new window.
  void* windowHandle = nullptr;
};

// Null for a null instance, for one whose newInstance failed (pdata never set), and for one
// already destroyed (pdata cleared), so every callback tests one pointer.
InstanceData* dataOf(npapi::NPP npp) { return npp ? static_cast<InstanceData*>(npp->pdata) : nullptr; }

// The full path of this library, found from an address inside it.
std::string ownPath() {
  // dladdr on this function's own address names the shared object that contains it; an empty path
  // results when that lookup fails.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownPath), &info) && info.dli_fname) return info.dli_fname;
  return "";
}

// Mode, argument names and values and saved data are ignored. The data goes into pdata only once
// everything has been built; if anything throws, the unique_ptr frees the partial data and pdata
// stays unset.
npapi::Error newInstance(npapi::MimeType type, npapi::NPP npp, std::uint16_t, std::int16_t, char*[], char*[],
                         npapi::SavedData*) {
  if (!npp) return npapi::kInvalidInstanceError;
  try {
    auto data = std::make_unique<InstanceData>();
    data->host = NpapiBrowserHost::create(npp);
    data->instance = std::make_unique<PluginInstance>(*getFactoryInstance(), "NPAPI", data->host, nullptr,
                                                      type ? type : "application/x-qvplugin");
    // Asked only when the browser's table has setvalue.
    if (data->instance->plugin()->isWindowless() && browser().setvalue)
      browser().setvalue(npp, npapi::kPluginWindowBool, nullptr);  // windowless: "window" is false
    npp->pdata = data.release();
    return npapi::kNoError;
  } catch (const std::exception&) {
    return npapi::kGenericError;
  }
}

// Nothing is saved for a later instance. pdata is cleared before teardown, and the data is freed
// on every return path, including the exception path. The plug-in instance goes first so it is
// torn down while its host still works.
npapi::Error destroyInstance(npapi::NPP npp, npapi::SavedData** save) {
  if (save) *save = nullptr;
  std::unique_ptr<InstanceData> data(dataOf(npp));
  if (!data) return npapi::kInvalidInstanceError;
  npp->pdata = nullptr;
  try {
    data->instance.reset();
    data->host->shutdown();
  } catch (const std::exception&) {
    return npapi::kGenericError;
  }
  return npapi::kNoError;
}

// A drawable window gets the windowless wrapper and every other type gets the windowed one; the
// browser's pointer becomes a handle through an integer.
std::unique_ptr<PluginWindow> makeWindow(const npapi::Window& window) {
  const auto handle = static_cast<win::HWND>(reinterpret_cast<std::uintptr_t>(window.window));
  std::unique_ptr<PluginWindow> made;
  if (window.type == npapi::kWindowTypeDrawable) made = std::make_unique<PluginWindowlessWin>(handle);
  else made = std::make_unique<PluginWindowWin>(handle);
  return made;
}

// Converts origin plus size into edges: x 10 and width 300 give left 10 and right 310.
void placeWindow(PluginWindow& target, const npapi::Window& window) {
  PluginWindow::Rect r;
  r.left = window.x;
  r.top = window.y;
  r.right = window.x + static_cast<int>(window.width);
  r.bottom = window.y + static_cast<int>(window.height);
  target.setWindowPosition(r);
}

npapi::Error setWindow(npapi::NPP npp, npapi::Window* window) {
  InstanceData* data = dataOf(npp);
  if (!data) return npapi::kInvalidInstanceError;
  try {
    const PluginCorePtr& plugin = data->instance->plugin();
    // A null window means the browser takes the window away.
    if (!window || !window->window) {
      plugin->ClearWindow();
      data->window.reset();
      data->windowHandle = nullptr;
      return npapi::kNoError;
    }
    // The same handle with a window already made is only a move or resize, so the plug-in keeps
    // its window object.
    if (data->window && data->windowHandle == window->window) {
      placeWindow(*data->window, *window);
      return npapi::kNoError;
    }
    // The plug-in lets go of the old window before the assignment below destroys it, and the new
    // one is positioned before SetWindow so the plug-in first sees its final rectangle.
    plugin->ClearWindow();
    data->window = makeWindow(*window);
    data->windowHandle = window->window;
    placeWindow(*data->window, *window);
    plugin->SetWindow(data->window.get());
    return npapi::kNoError;
  } catch (const std::exception&) {
    return npapi::kGenericError;
  }
}

// Name, description and the XEmbed answer need no instance, which is why NP_GetValue can call this
// with a null one. Only the scriptable object looks the instance up.
npapi::Error getValue(npapi::NPP npp, npapi::PluginVariable variable, void* value) {
  if (!value) return npapi::kInvalidParam;
  switch (variable) {
    case npapi::kPluginNameString:
      *static_cast<const char**>(value) = kPluginName;
      return npapi::kNoError;
    case npapi::kPluginDescriptionString:
      *static_cast<const char**>(value) = kPluginDescription;
      return npapi::kNoError;
    case npapi::kPluginNeedsXEmbed:
      *static_cast<npapi::Bool*>(value) = false;
      return npapi::kNoError;
    case npapi::kPluginScriptableObject: {
      InstanceData* data = dataOf(npp);
      if (!data) return npapi::kInvalidInstanceError;
      try {
        // The instance's root JSAPI is handed to the page through its host; a null result is
        // reported as a generic error.
        npapi::Object* root = data->host->scriptableObjectFor(data->instance->getRootJSAPI());
        *static_cast<npapi::Object**>(value) = root;
        return root ? npapi::kNoError : npapi::kGenericError;
      } catch (const std::exception&) {
        return npapi::kGenericError;
      }
    }
    default:
      return npapi::kGenericError;
  }
}

// Every browser variable is refused.
npapi::Error setValue(npapi::NPP, npapi::BrowserVariable, void*) { return npapi::kGenericError; }

// Every stream is delivered in normal mode, through writeReady and write; whether it is taken is
// up to its notify record.
npapi::Error newStream(npapi::NPP, npapi::MimeType, npapi::Stream* stream, npapi::Bool, std::uint16_t* stype) {
  if (!stream) return npapi::kInvalidParam;
  if (stype) *stype = npapi::kStreamNormal;
  return NpapiStream::onNewStream(stream);
}

npapi::Error destroyStream(npapi::NPP, npapi::Stream* stream, npapi::Reason reason) {
  if (stream) NpapiStream::onDestroyStream(stream, reason);
  return npapi::kNoError;
}

// The offset is ignored; data is handed on in the order it arrives.
std::int32_t writeReady(npapi::NPP, npapi::Stream* stream) { return NpapiStream::onWriteReady(stream); }

std::int32_t write(npapi::NPP, npapi::Stream* stream, std::int32_t, std::int32_t len, void* buffer) {
  return NpapiStream::onWrite(stream, buffer, len);
}

// notifyData is the record that start gave the browser.
void urlNotify(npapi::NPP, const char*, npapi::Reason reason, void* notifyData) {
  NpapiStream::onUrlNotify(notifyData, reason);
}

void asFile(npapi::NPP, npapi::Stream*, const char*) {}
void print(npapi::NPP, void*) {}
// Returning 0 tells the browser no event was handled.
std::int16_t handleEvent(npapi::NPP, void*) { return 0; }

void fillPluginFuncs(npapi::PluginFuncs& f) {
  // Major in the high byte, minor in the low one: 0 and 27 give 27.
  f.version = (npapi::kVersionMajor << 8) | npapi::kVersionMinor;
  f.newp = newInstance;
  f.destroy = destroyInstance;
  f.setwindow = setWindow;
  f.newstream = newStream;
  f.destroystream = destroyStream;
  f.asfile = asFile;
  f.writeready = writeReady;
  f.write = write;
  f.print = print;
  f.event = handleEvent;
  f.urlnotify = urlNotify;
  f.javaClass = nullptr;
  f.getvalue = getValue;
  f.setvalue = setValue;
}

// Set only when NP_Initialize fully succeeds; pairs initialisation with NP_Shutdown.
bool g_initialized = false;

}  // namespace

}  // namespace FB::Npapi

// C linkage and default visibility let the browser find these by name.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace FB::Npapi;

// A size of 0 is treated as room for the whole table. A nonzero size must reach at least the end
// of getvalue. The copy is then cut to the smaller of the two sizes, and the size written back
// says how much was filled.
QV_EXPORT npapi::Error NP_GetEntryPoints(npapi::PluginFuncs* pluginFuncs) {
  if (!pluginFuncs) return npapi::kInvalidFuncTableError;
  // The browser says how much room it gave; older, shorter tables are
  // filled as far as they go.
  if (pluginFuncs->size != 0 && pluginFuncs->size < offsetof(npapi::PluginFuncs, getvalue) + sizeof(void*))
    return npapi::kInvalidFuncTableError;
  npapi::PluginFuncs funcs{};
  funcs.size = sizeof funcs;
  fillPluginFuncs(funcs);
  const std::uint16_t room = pluginFuncs->size ? pluginFuncs->size : sizeof funcs;
  std::memcpy(pluginFuncs, &funcs, std::min<std::size_t>(room, sizeof funcs));
  pluginFuncs->size = std::min<std::uint16_t>(room, sizeof funcs);
  return npapi::kNoError;
}

QV_EXPORT npapi::Error NP_Initialize(npapi::BrowserFuncs* browserFuncs, npapi::PluginFuncs* pluginFuncs) {
  if (!browserFuncs) return npapi::kInvalidFuncTableError;
  // Only the browser's major version, its high byte, is checked; a higher one is refused.
  if ((browserFuncs->version >> 8) > npapi::kVersionMajor) return npapi::kIncompatibleVersionError;
  // A repeated call after success returns at once and leaves both tables untouched.
  if (g_initialized) return npapi::kNoError;
  if (!setBrowserFuncs(*browserFuncs)) return npapi::kInvalidFuncTableError;
  // Unix browsers take the plug-in's functions here rather than from
  // NP_GetEntryPoints.
  if (pluginFuncs) {
    const npapi::Error error = NP_GetEntryPoints(pluginFuncs);
    if (error != npapi::kNoError) {
      // Each failure here clears the browser table again, so a later NP_Initialize starts clean
      // with g_initialized still false.
      clearBrowserFuncs();
      return error;
    }
  }
  try {
    // The library's own path is recorded before the factory is told the module exists.
    FB::PluginCore::setFilesystemPath(ownPath());
    FB::NpapiModuleRoad::moduleCreated(*getFactoryInstance());
  } catch (const std::exception&) {
    clearBrowserFuncs();
    return npapi::kGenericError;
  }
  g_initialized = true;
  return npapi::kNoError;
}

QV_EXPORT npapi::Error NP_Shutdown() {
  // The flag is cleared before teardown, and exceptions from the factory are swallowed so the
  // browser table is always cleared.
  if (!g_initialized) return npapi::kNoError;
  g_initialized = false;
  try {
    FB::NpapiModuleRoad::moduleReleased(*getFactoryInstance());
  } catch (const std::exception&) {
  }
  clearBrowserFuncs();
  return npapi::kNoError;
}

QV_EXPORT const char* NP_GetMIMEDescription() { return kMimeDescription; }

// The first argument is ignored; only name and description are answered.
QV_EXPORT npapi::Error NP_GetValue(void*, npapi::PluginVariable variable, void* value) {
  if (variable != npapi::kPluginNameString && variable != npapi::kPluginDescriptionString)
    return npapi::kInvalidParam;
  return getValue(nullptr, variable, value);
}
