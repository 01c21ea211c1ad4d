/*
 * Writes and removes the plug-in's COM, MIME, browser and plug-in discovery registry keys from
 * declarative scripts. A script is a tree of ScriptKey, each with values, a removal rule and
 * %TOKEN% placeholders. A Registrar works from a locked copy of the registration settings. It
 * places each root under the machine hives, or under HKEY_CURRENT_USER while DllInstall runs with
 * "user", and substitutes tokens into every name and value. Scripts are installed in AppID,
 * control, type-library order and removed in reverse.
 */
#include "plugin/Registration.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/base/AsciiText.h"
#include "platform/fb/PluginCore.h"
#include "platform/base/utf.h"
#include "platform/win/AllowedSites.h"
#include "platform/win/Registry.h"

namespace {

using win::HKEY;

constexpr win::HRESULT kSelfRegClassFailed = static_cast<win::HRESULT>(0x80040201u);  // SELFREG_E_CLASS
constexpr win::HRESULT kSelfRegTypeLibFailed = static_cast<win::HRESULT>(0x80040200u);  // SELFREG_E_TYPELIB
constexpr win::HRESULT kFailed = static_cast<win::HRESULT>(0x80004005u);                // E_FAIL

// What unregistration does with a key of a script.
enum class Removal {
  Remove,       // remove it once its own subkeys are gone
  Keep,         // never remove it
  RemoveWhole,  // remove it with everything below it
  RemoveEmpty,  // a shared container: remove it only if nothing at all is left in it
};

// A number is written as REG_DWORD; text has its tokens substituted when written.
struct ScriptValue {
  std::u16string name;
  std::u16string text;  // REG_SZ unless isNumber
  bool isNumber = false;
  win::DWORD number = 0;
};

// One registry key and everything the script puts below it; its name, default value and text
// values may hold tokens.
struct ScriptKey {
  std::u16string name;
  Removal removal = Removal::Remove;
  std::optional<std::u16string> defaultValue;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

// See targetOf for which registry root and prefix each hive maps to.
enum class Hive { Classes, Machine };

struct ScriptRoot {
  Hive hive;
  ScriptKey key;
};

using Script = std::vector<ScriptRoot>;

// The registrar's replacements; %MODULEDIR% (the module's folder) is ours,
// for the type library's help folder.
struct Replacements {
  std::u16string module, moduleFolder, threading = u"Apartment", appId, libId;
};

std::u16string substitute(std::u16string text, const Replacements& with) {
  const std::pair<std::u16string_view, const std::u16string*> table[] = {
      {u"%MODULE%", &with.module}, {u"%MODULEDIR%", &with.moduleFolder}, {u"%THREADING%", &with.threading},
      {u"%APPID%", &with.appId},   {u"%LIBID%", &with.libId}};
  for (const auto& [token, value] : table) {
    // The search resumes after the inserted text, so a replacement is never scanned again.
    // "%APPID%\x" with appId "{A}" becomes "{A}\x". "%MODULE%" cannot match inside "%MODULEDIR%",
    // because "D" follows "%MODULE" there, not "%".
    for (auto at = text.find(token); at != std::u16string::npos; at = text.find(token, at + value->size())) {
      text.replace(at, token.size(), *value);
    }
  }
  return text;
}

ScriptKey key(std::u16string name, std::optional<std::u16string> value = std::nullopt,
              std::vector<ScriptKey> subkeys = {}, std::vector<ScriptValue> values = {},
              Removal removal = Removal::Remove) {
  // The parameters run name, value, subkeys, values, removal, which differs from the field order;
  // the aggregate here puts each into its field.
  return ScriptKey{std::move(name), removal, std::move(value), std::move(values), std::move(subkeys)};
}

// Shared keys on the way to ours, outermost first, around `inner`.
ScriptKey containers(std::vector<std::u16string> path, ScriptKey inner) {
  // Wraps from the innermost name outward: containers({"A", "B"}, k) gives A holding B holding k,
  // and both containers are RemoveEmpty.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    inner = key(*it, std::nullopt, {std::move(inner)}, {}, Removal::RemoveEmpty);
  }
  return inner;
}

// A text value; isNumber stays false.
ScriptValue text(std::u16string name, std::u16string value) { return {std::move(name), std::move(value)}; }

// The keys of a "\"-separated path, outermost first.
std::vector<std::u16string> keyPath(std::u16string_view path) {
  std::vector<std::u16string> keys;
  // at may reach the path's size, so "A\B" gives {"A", "B"} and "A\" gives {"A", ""}; write
  // refuses the empty name.
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find(u'\\', at), path.size());
    keys.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return keys;
}

Script appIdScript() {
  // The AppID container is Keep, so unregistration clears only the two entries below it.
  return {{Hive::Classes, key(u"AppID", std::nullopt,
                              {key(u"%APPID%", u"FireBreathWin"),
                               key(u"npQVPlugin.dll", std::nullopt, {}, {text(u"AppID", u"%APPID%")})},
                              {}, Removal::Keep)}};
}

Script controlScript(const std::vector<std::u16string>& allowedSites) {
  const std::u16string classId(kPluginClassId);
  const std::u16string name = u"Quilvane Plugin";
  // The allowed sites are removed whole: the list may have changed since
  // registration, and a site left behind would keep the whole chain alive.
  std::vector<ScriptKey> sites;
  // Each site is a key with no values; one that is empty or holds a backslash makes write fail,
  // which stops registration there.
  for (const auto& site : allowedSites) sites.push_back(key(site));
  const ScriptKey classKey = key(
      classId, name,
      {key(u"ProgID", u"Vantorix.QVPlugin.1"), key(u"VersionIndependentProgID", u"Vantorix.QVPlugin"),
       key(u"Programmable"), key(u"InprocServer32", u"%MODULE%", {}, {text(u"ThreadingModel", u"%THREADING%")}),
       key(u"Control"), key(u"MiscStatus", u"0", {key(u"1", u"131473")}), key(u"TypeLib", u"%LIBID%"),
       key(u"Version", u"1")},
      {text(u"AppID", u"%APPID%")}, Removal::RemoveWhole);
  // Each part of the browser extension path becomes its own RemoveEmpty container.
  const std::vector<std::u16string> ext = keyPath(win::kBrowserExtKey);
  // Stats, the class id, the browser, AllowedDomains: read back by whatever
  // asks whether a page is on the allowed sites.
  const std::vector<std::u16string> stats = keyPath(win::allowedSitesKey(classId));
  // Takes the path by value and appends one name, so ext stays unchanged for the next root.
  auto under = [](std::vector<std::u16string> path, std::u16string last) {
    path.push_back(std::move(last));
    return path;
  };
  // stats must hold at least four names, as it is indexed up to stats[3]. The stats[1] and
  // stats[2] keys use the default Remove rule, and the DWORD Count of 0 sits on the stats[2] key.
  return {
      {Hive::Classes, key(u"Vantorix.QVPlugin.1", name, {key(u"CLSID", classId)})},
      {Hive::Classes,
       key(u"Vantorix.QVPlugin", name, {key(u"CLSID", classId), key(u"CurVer", u"Vantorix.QVPlugin.1")})},
      {Hive::Classes, containers({u"CLSID"}, classKey)},
      {Hive::Classes, containers({u"MIME", u"Database", u"Content Type"},
                                 key(u"application/x-qvplugin", name, {},
                                     {text(u"Extension", u""), text(u"CLSID", classId)}))},
      {Hive::Machine, containers(under(ext, u"PreApproved"), key(classId))},
      {Hive::Machine,
       containers(under(ext, stats[0]),
                  key(stats[1], std::nullopt,
                      {key(stats[2], std::nullopt, {key(stats[3], std::nullopt, std::move(sites), {}, Removal::RemoveWhole)},
                           {ScriptValue{u"Count", u"", true, 0}})}))},
      {Hive::Machine, containers({u"Software", u"MozillaPlugins"},
                                 key(std::u16string(kPluginDiscoveryKey), std::nullopt, {},
                                     {text(u"Path", u"%MODULE%")}, Removal::RemoveWhole))},
  };
}

// The registered type library: its name, file and help folder.
Script typeLibraryScript() {
  // RemoveWhole on the library-id key clears every version below it, both on write and on erase.
  return {{Hive::Classes,
           containers({u"TypeLib"},
                      key(u"%LIBID%", std::nullopt,
                          {key(u"1.0", u"QVPlugin 1.0 Type Library",
                               {key(u"0", std::nullopt, {key(u"win32", u"%MODULE%")}), key(u"FLAGS", u"0"),
                                key(u"HELPDIR", u"%MODULEDIR%")})},
                          {}, Removal::RemoveWhole))}};
}

// Closes a key on every road out.
class OpenKey {
 public:
  // The key stays zero until out() is passed to an open or create call; only a nonzero key is
  // closed.
  OpenKey() = default;
  ~OpenKey() {
    if (key_ != HKEY{}) win::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_{};
};

// The registry root a script goes under, plus the container names that containers() wraps around
// it.
struct Target {
  HKEY root;
  std::vector<std::u16string> prefix;  // containers between the root and the script
};

class Registrar {
 public:
  Registrar(bool perUser, Replacements with) : perUser_(perUser), with_(std::move(with)) {}

  win::LONG install(const Script& script) const {
    for (const auto& root : script) {
      const Target target = targetOf(root.hive);
      // Returns at the first failing root; roots already written stay, which is why DllInstall
      // unregisters after a failed registration.
      if (const auto rc = write(target.root, containers(target.prefix, root.key)); rc != win::ERROR_SUCCESS) {
        return rc;
      }
    }
    return win::ERROR_SUCCESS;
  }

  // Removes in reverse order; a key already gone is not an error.
  win::LONG remove(const Script& script) const {
    win::LONG result = win::ERROR_SUCCESS;
    for (auto it = script.rbegin(); it != script.rend(); ++it) {
      const Target target = targetOf(it->hive);
      const auto rc = erase(target.root, containers(target.prefix, it->key));
      // Every root is still tried after a failure; the last failure code seen is returned.
      if (rc != win::ERROR_SUCCESS) result = rc;
    }
    return result;
  }

 private:
  Target targetOf(Hive hive) const {
    if (!perUser_) return {hive == Hive::Classes ? win::HKEY_CLASSES_ROOT : win::HKEY_LOCAL_MACHINE, {}};
    // Per user, Classes keys go under HKEY_CURRENT_USER\Software\Classes and Machine keys straight
    // under HKEY_CURRENT_USER, so a script's "Software\..." path lands in the user's Software key.
    if (hive == Hive::Classes) return {win::HKEY_CURRENT_USER, {u"Software", u"Classes"}};
    return {win::HKEY_CURRENT_USER, {}};
  }

  win::LONG setText(HKEY key, const std::u16string& name, const std::u16string& value) const {
    const std::u16string data = substitute(value, with_);
    // The size counts the terminating null: "0" takes (1 + 1) * 2 = 4 bytes.
    const auto bytes = static_cast<win::DWORD>((data.size() + 1) * sizeof(char16_t));
    return win::RegSetValueExW(key, name, win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.c_str()), bytes);
  }

  // Each key of a script is one level; a name that would make several (a
  // site holding a backslash) or none is refused rather than written elsewhere.
  static bool isOneLevel(const std::u16string& name) {
    return !name.empty() && name.find(u'\\') == std::u16string::npos;
  }

  win::LONG write(HKEY parent, const ScriptKey& entry) const {
    // Tokens are replaced before the one-level check, so the check applies to the substituted
    // name.
    const std::u16string name = substitute(entry.name, with_);
    if (!isOneLevel(name)) return win::ERROR_BAD_PATHNAME;
    // The old tree is deleted first, so subkeys from an earlier registration, such as sites no
    // longer listed, do not survive; a missing key is ignored.
    if (entry.removal == Removal::RemoveWhole) win::RegDeleteTreeW(parent, name);
    OpenKey key;
    if (const auto rc = win::RegCreateKeyExW(parent, name, win::KEY_ALL_ACCESS, key.out());
        rc != win::ERROR_SUCCESS) {
      return rc;
    }
    // The default value is written first, then values, then subkeys; the first failure ends the
    // walk and is returned.
    win::LONG rc = win::ERROR_SUCCESS;
    if (entry.defaultValue) rc = setText(key.get(), u"", *entry.defaultValue);
    for (const auto& value : entry.values) {
      if (rc != win::ERROR_SUCCESS) return rc;
      rc = value.isNumber ? win::RegSetValueExW(key.get(), value.name, win::REG_DWORD,
                                                reinterpret_cast<const win::BYTE*>(&value.number),
                                                sizeof value.number)
                          : setText(key.get(), value.name, value.text);
    }
    for (const auto& sub : entry.subkeys) {
      if (rc != win::ERROR_SUCCESS) return rc;
      rc = write(key.get(), sub);
    }
    return rc;
  }

  win::LONG erase(HKEY parent, const ScriptKey& entry) const {
    const std::u16string name = substitute(entry.name, with_);
    // A name that write refuses was never written, so it counts as already gone.
    if (!isOneLevel(name)) return win::ERROR_SUCCESS;  // never written
    if (entry.removal == Removal::RemoveWhole) {
      const auto rc = win::RegDeleteTreeW(parent, name);
      return rc == win::ERROR_FILE_NOT_FOUND ? win::ERROR_SUCCESS : rc;
    }
    win::DWORD subKeys = 0, values = 0;
    {
      OpenKey key;
      const auto rc = win::RegOpenKeyExW(parent, name, 0, win::KEY_ALL_ACCESS, key.out());
      if (rc == win::ERROR_FILE_NOT_FOUND) return win::ERROR_SUCCESS;
      if (rc != win::ERROR_SUCCESS) return rc;
      // Child results are ignored, so only this key's own open or delete decides the result.
      for (const auto& sub : entry.subkeys) erase(key.get(), sub);
      for (const auto& value : entry.values) win::RegDeleteValueW(key.get(), value.name);
      if (entry.defaultValue) win::RegDeleteValueW(key.get(), u"");
      win::RegQueryInfoKeyW(key.get(), &subKeys, &values);
    }
    // A Remove key is deleted even when values remain, but never while a subkey remains;
    // RemoveEmpty also needs zero values.
    if (entry.removal == Removal::Keep || subKeys > 0) return win::ERROR_SUCCESS;
    if (entry.removal == Removal::RemoveEmpty && values > 0) return win::ERROR_SUCCESS;
    return win::RegDeleteKeyW(parent, name);
  }

  bool perUser_;
  Replacements with_;
};

// One mutex guards the settings; setters replace them whole and readers copy them out.
struct SettingsStore {
  std::mutex mutex;
  RegistrationSettings settings;
};

SettingsStore& settingsStore() {
  // A function-local static, built on first use.
  static SettingsStore store;
  return store;
}

// Switched on by DllInstall("user") for the length of that call only.
bool& perUserRegistration() {
  static bool perUser = false;
  return perUser;
}

std::u16string folderOf(const std::u16string& path) {
  // Keeps everything up to and including the last '/', so "c:/x/np.dll" gives "c:/x/"; a path with
  // no '/' gives an empty string.
  const auto cut = path.find_last_of(u'/');
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// The module path the keys name; none when it cannot be found or is not
// text, so that nothing is registered pointing at the wrong file.
std::optional<std::u16string> modulePathOf(const RegistrationSettings& settings) {
  // A module path given in the settings is used first; otherwise the filesystem path is converted
  // from UTF-8, and a failed conversion or an empty result gives none.
  if (!settings.modulePath.empty()) return settings.modulePath;
  auto path = base::tryUtf8ToWide(FB::PluginCore::getFilesystemPath());
  if (path && path->empty()) return std::nullopt;
  return path;
}

std::optional<Registrar> makeRegistrar(const RegistrationSettings& settings) {
  const auto module = modulePathOf(settings);
  if (!module) return std::nullopt;
  Replacements with;
  with.module = *module;
  with.moduleFolder = folderOf(with.module);
  with.appId = kPluginAppId;
  with.libId = kPluginLibraryId;
  // The per-user flag is read here and fixed for this Registrar; threading keeps its default
  // "Apartment".
  return Registrar(perUserRegistration(), std::move(with));
}

// Only the whole command line "user", in any letter case, selects per-user; a null command line
// selects machine-wide.
bool isUserSwitch(const char16_t* commandLine) { return commandLine && base::equalsNoCase(commandLine, u"user"); }

}  // namespace

void setRegistrationSettings(RegistrationSettings settings) {
  auto& store = settingsStore();
  const std::lock_guard lock(store.mutex);
  store.settings = std::move(settings);
}

RegistrationSettings registrationSettings() {
  auto& store = settingsStore();
  const std::lock_guard lock(store.mutex);
  return store.settings;
}

win::HRESULT DllRegisterServer() {
  const RegistrationSettings settings = registrationSettings();
  const auto registrar = makeRegistrar(settings);
  // Without a module path nothing is touched. After that, the first failing script ends
  // registration: SELFREG_E_CLASS for the AppID and control scripts, SELFREG_E_TYPELIB for the
  // type library.
  if (!registrar) return kFailed;
  if (registrar->install(appIdScript()) != win::ERROR_SUCCESS) return kSelfRegClassFailed;
  if (registrar->install(controlScript(settings.allowedSites)) != win::ERROR_SUCCESS) return kSelfRegClassFailed;
  if (registrar->install(typeLibraryScript()) != win::ERROR_SUCCESS) return kSelfRegTypeLibFailed;
  return win::S_OK;
}

win::HRESULT DllUnregisterServer() {
  const RegistrationSettings settings = registrationSettings();
  const auto registrar = makeRegistrar(settings);
  if (!registrar) return kFailed;
  // All three scripts are removed even after one fails; a type-library failure takes precedence in
  // the result.
  const win::LONG rc = registrar->remove(typeLibraryScript());
  const win::LONG control = registrar->remove(controlScript(settings.allowedSites));
  const win::LONG appId = registrar->remove(appIdScript());
  if (rc != win::ERROR_SUCCESS) return kSelfRegTypeLibFailed;
  return control == win::ERROR_SUCCESS && appId == win::ERROR_SUCCESS ? win::S_OK : kSelfRegClassFailed;
}

win::HRESULT DllInstall(win::BOOL install, const char16_t* commandLine) {
  // Restores the machine-wide default however the call ends.
  struct PerUser {
    explicit PerUser(bool on) { perUserRegistration() = on; }
    ~PerUser() { perUserRegistration() = false; }
  } scope(isUserSwitch(commandLine));
  if (!install) return DllUnregisterServer();
  const win::HRESULT result = DllRegisterServer();
  // The rollback's own result is discarded; the registration error is returned.
  if (result != win::S_OK) DllUnregisterServer();
  return result;
}
