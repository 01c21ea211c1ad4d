#pragma once
// The C interface between a browser and an NPAPI plug-in, declared from the
// public NPAPI documentation: the binary layout (field order, integer widths,
// enumeration values) is the documented one, so that a browser built
// against any other declaration of it can load the plug-in.  The names are
// ours; only the exported entry points keep their documented names.
//
// Both sides of this project use it: the plug-in's binding
// (platform/fb/npapi) and the page host (host/).

#include <cstdint>

namespace npapi {

using Error = std::int16_t;   // NPError
using Reason = std::int16_t;  // NPReason
using Bool = unsigned char;   // NPBool
using Identifier = void*;     // opaque, made by the browser
using MimeType = char*;

inline constexpr Error kNoError = 0;
inline constexpr Error kGenericError = 1;
inline constexpr Error kInvalidInstanceError = 2;
inline constexpr Error kInvalidFuncTableError = 3;
inline constexpr Error kOutOfMemoryError = 5;
inline constexpr Error kIncompatibleVersionError = 8;
inline constexpr Error kInvalidParam = 9;
inline constexpr Error kInvalidUrl = 10;

inline constexpr Reason kReasonDone = 0;
inline constexpr Reason kReasonNetworkError = 1;
inline constexpr Reason kReasonUserBreak = 2;

// Stream delivery modes.
inline constexpr std::uint16_t kStreamNormal = 1;
// Instance modes.
inline constexpr std::uint16_t kModeEmbed = 1;

// The interface version this binding speaks: 0.27 and later carry
// response headers on streams and the thread-async call.
inline constexpr std::uint16_t kVersionMajor = 0;
inline constexpr std::uint16_t kVersionMinor = 27;

// One plug-in instance as both sides see it: pdata is the plug-in's,
// ndata the browser's.
struct Instance {
  void* pdata;
  void* ndata;
};
using NPP = Instance*;

struct Stream {
  void* pdata;
  void* ndata;
  const char* url;
  std::uint32_t end;  // announced length, 0 when unknown
  std::uint32_t lastmodified;
  void* notifyData;
  // The HTTP status line and the response headers, lines ended by "\n".
  const char* headers;
};

struct SavedData {
  std::int32_t len;
  void* buf;
};

struct Rect {
  std::uint16_t top, left, bottom, right;
};

enum WindowType : int { kWindowTypeWindow = 1, kWindowTypeDrawable = 2 };

// The Unix layout, which carries ws_info.
struct Window {
  void* window;
  std::int32_t x, y;
  std::uint32_t width, height;
  Rect clipRect;
  void* ws_info;
  WindowType type;
};

// Values a plug-in is asked for (NPP_GetValue, NP_GetValue).
enum PluginVariable : int {
  kPluginNameString = 1,
  kPluginDescriptionString = 2,
  kPluginWindowBool = 3,
  kPluginTransparentBool = 4,
  kPluginNeedsXEmbed = 14,
  kPluginScriptableObject = 15,
};

// Values a plug-in asks the browser for (NPN_GetValue).
enum BrowserVariable : int {
  kBrowserXDisplay = 1,
  kBrowserSupportsXEmbedBool = 14,
  kBrowserWindowObject = 15,
  kBrowserPluginElementObject = 16,
  kBrowserSupportsWindowless = 17,
};

// Scripting.
struct Object;
struct Class;

enum VariantType : int {
  kVoid = 0,
  kNull = 1,
  kBoolType = 2,
  kInt32 = 3,
  kDouble = 4,
  kString = 5,
  kObject = 6,
};

// UTF-8 text, not terminated, owned by whoever made the variant.
struct String {
  const char* utf8;
  std::uint32_t length;
};

struct Variant {
  VariantType type;
  union {
    bool boolValue;
    std::int32_t intValue;
    double doubleValue;
    String stringValue;
    Object* objectValue;
  } value;
};

struct Object {
  Class* _class;
  std::uint32_t referenceCount;
  // An implementation's own fields follow.
};

inline constexpr std::uint32_t kClassStructVersion = 3;

struct Class {
  std::uint32_t structVersion;
  Object* (*allocate)(NPP npp, Class* aClass);
  void (*deallocate)(Object* obj);
  void (*invalidate)(Object* obj);
  bool (*hasMethod)(Object* obj, Identifier name);
  bool (*invoke)(Object* obj, Identifier name, const Variant* args, std::uint32_t argCount, Variant* result);
  bool (*invokeDefault)(Object* obj, const Variant* args, std::uint32_t argCount, Variant* result);
  bool (*hasProperty)(Object* obj, Identifier name);
  bool (*getProperty)(Object* obj, Identifier name, Variant* result);
  bool (*setProperty)(Object* obj, Identifier name, const Variant* value);
  bool (*removeProperty)(Object* obj, Identifier name);
  bool (*enumerate)(Object* obj, Identifier** names, std::uint32_t* count);
  bool (*construct)(Object* obj, const Variant* args, std::uint32_t argCount, Variant* result);
};

using AsyncCall = void (*)(void* userData);

// The browser's functions, in the documented order.  Entries this project
// does not use are typed as plain pointers: only their place matters.
struct BrowserFuncs {
  std::uint16_t size;
  std::uint16_t version;
  Error (*geturl)(NPP npp, const char* url, const char* target);
  Error (*posturl)(NPP npp, const char* url, const char* target, std::uint32_t len, const char* buf, Bool file);
  void* requestread;
  void* newstream;
  void* write;
  Error (*destroystream)(NPP npp, Stream* stream, Reason reason);
  void (*status)(NPP npp, const char* message);
  const char* (*uagent)(NPP npp);
  void* (*memalloc)(std::uint32_t size);
  void (*memfree)(void* ptr);
  void* memflush;
  void* reloadplugins;
  void* getJavaEnv;
  void* getJavaPeer;
  Error (*geturlnotify)(NPP npp, const char* url, const char* target, void* notifyData);
  Error (*posturlnotify)(NPP npp, const char* url, const char* target, std::uint32_t len, const char* buf,
                         Bool file, void* notifyData);
  Error (*getvalue)(NPP npp, BrowserVariable variable, void* value);
  Error (*setvalue)(NPP npp, PluginVariable variable, void* value);
  void* invalidaterect;
  void* invalidateregion;
  void* forceredraw;
  Identifier (*getstringidentifier)(const char* name);
  void (*getstringidentifiers)(const char** names, std::int32_t count, Identifier* identifiers);
  Identifier (*getintidentifier)(std::int32_t value);
  bool (*identifierisstring)(Identifier identifier);
  char* (*utf8fromidentifier)(Identifier identifier);  // freed with memfree
  std::int32_t (*intfromidentifier)(Identifier identifier);
  Object* (*createobject)(NPP npp, Class* aClass);
  Object* (*retainobject)(Object* obj);
  void (*releaseobject)(Object* obj);
  bool (*invoke)(NPP npp, Object* obj, Identifier name, const Variant* args, std::uint32_t argCount,
                 Variant* result);
  bool (*invokeDefault)(NPP npp, Object* obj, const Variant* args, std::uint32_t argCount, Variant* result);
  bool (*evaluate)(NPP npp, Object* obj, String* script, Variant* result);
  bool (*getproperty)(NPP npp, Object* obj, Identifier name, Variant* result);
  bool (*setproperty)(NPP npp, Object* obj, Identifier name, const Variant* value);
  bool (*removeproperty)(NPP npp, Object* obj, Identifier name);
  bool (*hasproperty)(NPP npp, Object* obj, Identifier name);
  bool (*hasmethod)(NPP npp, Object* obj, Identifier name);
  void (*releasevariantvalue)(Variant* variant);
  void (*setexception)(Object* obj, const char* message);
  void* pushpopupsenabledstate;
  void* poppopupsenabledstate;
  bool (*enumerate)(NPP npp, Object* obj, Identifier** names, std::uint32_t* count);
  void (*pluginthreadasynccall)(NPP npp, AsyncCall call, void* userData);
  bool (*construct)(NPP npp, Object* obj, const Variant* args, std::uint32_t argCount, Variant* result);
};

// The plug-in's functions, in the documented order.
struct PluginFuncs {
  std::uint16_t size;
  std::uint16_t version;
  Error (*newp)(MimeType type, NPP npp, std::uint16_t mode, std::int16_t argc, char* argn[], char* argv[],
                SavedData* saved);
  Error (*destroy)(NPP npp, SavedData** save);
  Error (*setwindow)(NPP npp, Window* window);
  Error (*newstream)(NPP npp, MimeType type, Stream* stream, Bool seekable, std::uint16_t* stype);
  Error (*destroystream)(NPP npp, Stream* stream, Reason reason);
  void (*asfile)(NPP npp, Stream* stream, const char* fname);
  std::int32_t (*writeready)(NPP npp, Stream* stream);
  std::int32_t (*write)(NPP npp, Stream* stream, std::int32_t offset, std::int32_t len, void* buffer);
  void (*print)(NPP npp, void* platformPrint);
  std::int16_t (*event)(NPP npp, void* event);
  void (*urlnotify)(NPP npp, const char* url, Reason reason, void* notifyData);
  void* javaClass;
  Error (*getvalue)(NPP npp, PluginVariable variable, void* value);
  Error (*setvalue)(NPP npp, BrowserVariable variable, void* value);
};

// The exported entry points, as the browser looks them up by name.
using GetEntryPointsFn = Error (*)(PluginFuncs* pluginFuncs);
using InitializeFn = Error (*)(BrowserFuncs* browserFuncs, PluginFuncs* pluginFuncs);
using ShutdownFn = Error (*)();
using GetMimeDescriptionFn = const char* (*)();
using GetValueFn = Error (*)(void* future, PluginVariable variable, void* value);

}  // namespace npapi
