#pragma once
// Registration of the plug-in in the registry: the NPAPI discovery key, the
// ActiveX control's class, program ids, MIME type, Internet Explorer
// pre-approval, the AppID and the type library.  Unregistration removes
// what registration wrote and keeps the "AppID" key, as other programs'
// entries live beside ours there; any other shared key (CLSID, TypeLib,
// Software…) is removed only when nothing of anyone else's is left in it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

// From the build, which also gives it to the recorder modules.
inline constexpr std::u16string_view kPluginClassId = u"" QV_PLUGIN_CLASS_ID;
inline constexpr std::u16string_view kPluginLibraryId = u"{61DF1DD5-EAE8-4E83-8863-62E81D8ACEDA}";
inline constexpr std::u16string_view kPluginAppId = u"{1DD9004A-0CD3-40B5-9DA4-BAB48631D604}";
// The NPAPI discovery key's name under Software\MozillaPlugins.
inline constexpr std::u16string_view kPluginDiscoveryKey = u"@vantorix.com/QVPlugin";

struct RegistrationSettings {
  // Sites Internet Explorer runs the control on without asking.  The
  // default is the vendor's own site only; "*" would approve every site.
  std::vector<std::u16string> allowedSites{u"vantorix.com"};
  // Full path of the plug-in file; empty means the file this code is in.
  std::u16string modulePath;
};

// Process-wide settings read by every (un)registration that follows.
void setRegistrationSettings(RegistrationSettings settings);
RegistrationSettings registrationSettings();

// S_OK, or a failure HRESULT when a key could not be written (a site name
// that is empty or holds "\", which would not be one key) or the module's
// own path is unknown.
win::HRESULT DllRegisterServer();
win::HRESULT DllUnregisterServer();
// commandLine "user" (any letter case) registers for the current user only:
// the classes go under HKEY_CURRENT_USER\Software\Classes and the machine's
// keys under HKEY_CURRENT_USER, for this call only.  Installing unregisters
// again when registration fails, so a failed install leaves nothing behind.
win::HRESULT DllInstall(win::BOOL install, const char16_t* commandLine);
