/*
 * Checks the plug-in's COM registration entry points against an in-memory registry whose dump
 * lists each key and then its values, sibling keys in name order. SetUp fixes the module path and
 * two allowed sites; TearDown demands that every key the code opened was closed and restores the
 * default settings. classLines and machineLines build the expected lines beneath any root, so one
 * list checks both the machine-wide install and the per-user one, where everything moves below the
 * current user. Other tests cover idempotence, round trips that spare other programs' entries,
 * command-line parsing for DllInstall, rollback of a failed install, and reading the allowed sites
 * back.
 */
#include "plugin/Registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fb/PluginCore.h"
#include "platform/base/utf.h"
#include "platform/win/AllowedSites.h"
#include "platform/win/Registry.h"

namespace {

using win::Registry;

class RegistrationTest : public ::testing::Test {
 protected:
  // The registry is cleared before the settings are applied so each test starts from the bare
  // roots.
  void SetUp() override {
    Registry::clear();
    RegistrationSettings settings;
    settings.modulePath = u"/opt/qv/npQVPlugin.so";
    settings.allowedSites = {u"vantorix.com", u"mail.example.net"};
    setRegistrationSettings(settings);
  }
  // A nonzero count means the code left a registry key open.
  void TearDown() override {
    EXPECT_EQ(Registry::openHandleCount(), 0u);
    setRegistrationSettings({});
    Registry::clear();
  }

};

// These must match what the plug-in writes; kModule matches the module path set in SetUp.
const std::string kClassId = "{9520C0C3-7917-4448-80AE-AAB00645D063}";
const std::string kLibId = "{61DF1DD5-EAE8-4E83-8863-62E81D8ACEDA}";
const std::string kAppId = "{1DD9004A-0CD3-40B5-9DA4-BAB48631D604}";
const std::string kModule = "/opt/qv/npQVPlugin.so";

// Lines of Registry::dump() for the class keys written below `classes`.
std::vector<std::string> classLines(const std::string& classes) {
  // The trailing backslash lets every line below be built by plain appending.
  const std::string c = classes + "\\";
  const std::string k = c + "CLSID\\" + kClassId;
  const std::string mime = c + "MIME\\Database\\Content Type\\application/x-qvplugin";
  // The type library's HELPDIR is expected to be the module's folder, "/opt/qv/", taken from the
  // module path.
  const std::string lib = c + "TypeLib\\" + kLibId;
  return {
      c + "AppID",
      c + "AppID\\npQVPlugin.dll",
      c + "AppID\\npQVPlugin.dll : AppID = REG_SZ \"" + kAppId + "\"",
      c + "AppID\\" + kAppId,
      c + "AppID\\" + kAppId + " : @ = REG_SZ \"FireBreathWin\"",
      c + "CLSID",
      k,
      k + " : @ = REG_SZ \"Quilvane Plugin\"",
      k + " : AppID = REG_SZ \"" + kAppId + "\"",
      k + "\\Control",
      k + "\\InprocServer32",
      k + "\\InprocServer32 : @ = REG_SZ \"" + kModule + "\"",
      k + "\\InprocServer32 : ThreadingModel = REG_SZ \"Apartment\"",
      k + "\\MiscStatus",
      k + "\\MiscStatus : @ = REG_SZ \"0\"",
      k + "\\MiscStatus\\1",
      k + "\\MiscStatus\\1 : @ = REG_SZ \"131473\"",
      k + "\\ProgID",
      k + "\\ProgID : @ = REG_SZ \"Vantorix.QVPlugin.1\"",
      k + "\\Programmable",
      k + "\\TypeLib",
      k + "\\TypeLib : @ = REG_SZ \"" + kLibId + "\"",
      k + "\\Version",
      k + "\\Version : @ = REG_SZ \"1\"",
      k + "\\VersionIndependentProgID",
      k + "\\VersionIndependentProgID : @ = REG_SZ \"Vantorix.QVPlugin\"",
      c + "MIME",
      c + "MIME\\Database",
      c + "MIME\\Database\\Content Type",
      mime,
      mime + " : @ = REG_SZ \"Quilvane Plugin\"",
      mime + " : CLSID = REG_SZ \"" + kClassId + "\"",
      mime + " : Extension = REG_SZ \"\"",
      c + "TypeLib",
      lib,
      lib + "\\1.0",
      lib + "\\1.0 : @ = REG_SZ \"QVPlugin 1.0 Type Library\"",
      lib + "\\1.0\\0",
      lib + "\\1.0\\0\\win32",
      lib + "\\1.0\\0\\win32 : @ = REG_SZ \"" + kModule + "\"",
      lib + "\\1.0\\FLAGS",
      lib + "\\1.0\\FLAGS : @ = REG_SZ \"0\"",
      lib + "\\1.0\\HELPDIR",
      lib + "\\1.0\\HELPDIR : @ = REG_SZ \"/opt/qv/\"",
      c + "Vantorix.QVPlugin",
      c + "Vantorix.QVPlugin : @ = REG_SZ \"Quilvane Plugin\"",
      c + "Vantorix.QVPlugin\\CLSID",
      c + "Vantorix.QVPlugin\\CLSID : @ = REG_SZ \"" + kClassId + "\"",
      c + "Vantorix.QVPlugin\\CurVer",
      c + "Vantorix.QVPlugin\\CurVer : @ = REG_SZ \"Vantorix.QVPlugin.1\"",
      c + "Vantorix.QVPlugin.1",
      c + "Vantorix.QVPlugin.1 : @ = REG_SZ \"Quilvane Plugin\"",
      c + "Vantorix.QVPlugin.1\\CLSID",
      c + "Vantorix.QVPlugin.1\\CLSID : @ = REG_SZ \"" + kClassId + "\"",
  };
}

// Lines for the machine's keys written below `machine` (Software first).
std::vector<std::string> machineLines(const std::string& machine) {
  // The allowed sites sit below Stats, then the class id, then iexplore, one key per site and no
  // values.
  const std::string ext = machine + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Ext";
  const std::string stats = ext + "\\Stats\\" + kClassId + "\\iexplore";
  return {
      machine + "\\Software\\Microsoft",
      machine + "\\Software\\Microsoft\\Windows",
      machine + "\\Software\\Microsoft\\Windows\\CurrentVersion",
      ext,
      ext + "\\PreApproved",
      ext + "\\PreApproved\\" + kClassId,
      ext + "\\Stats",
      ext + "\\Stats\\" + kClassId,
      stats,
      stats + " : Count = REG_DWORD 0",
      stats + "\\AllowedDomains",
      stats + "\\AllowedDomains\\mail.example.net",
      stats + "\\AllowedDomains\\vantorix.com",
      machine + "\\Software\\MozillaPlugins",
      machine + "\\Software\\MozillaPlugins\\@vantorix.com/QVPlugin",
      machine + "\\Software\\MozillaPlugins\\@vantorix.com/QVPlugin : Path = REG_SZ \"" + kModule + "\"",
  };
}

// Concatenates the parts in the given order.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Entries of other programs under the same shared keys, including a value directly on TypeLib, so
// a round trip must remove only the plug-in's own. ASSERT failures here return only from this
// helper.
void seedOtherPrograms() {
  using namespace win;
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u"AppID\\{00000000-1111-2222-3333-444444444444}", u"", u"Other"));
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}", u"", u"Other"));
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u"MIME\\Database\\Content Type\\text/html", u"Extension", u".htm"));
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u".txt", u"Content Type", u"text/plain"));
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u"TypeLib", u"Note", u"values count too"));
  ASSERT_TRUE(Registry::setDword(HKEY_LOCAL_MACHINE,
                                 u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats\\{other}\\iexplore",
                                 u"Count", 3));
  ASSERT_TRUE(Registry::setString(HKEY_LOCAL_MACHINE, u"Software\\MozillaPlugins\\@other.org/Thing", u"Path",
                                  u"/usr/lib/other.so"));
}

// HKEY_CURRENT_USER appears as an empty root, and the machine's Software key line precedes the
// lines from machineLines.
TEST_F(RegistrationTest, WritesEveryKeyOfTheScripts) {
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  EXPECT_EQ(Registry::dump(), join({{"HKEY_CLASSES_ROOT"}, classLines("HKEY_CLASSES_ROOT"), {"HKEY_CURRENT_USER"},
                                    {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\Software"},
                                    machineLines("HKEY_LOCAL_MACHINE")}));
}

// Writing everything a second time leaves the dump unchanged.
TEST_F(RegistrationTest, RegisteringAgainChangesNothing) {
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  const auto once = Registry::dump();
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  EXPECT_EQ(Registry::dump(), once);
}

// Unregistering removes everything except the AppID key below the classes root, which the round
// trip leaves behind, so it is spliced in just after its root.
TEST_F(RegistrationTest, RoundTripOnAnEmptyRegistryKeepsOnlyTheAppIdKey) {
  auto before = Registry::dump();
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  ASSERT_EQ(DllUnregisterServer(), win::S_OK);
  before.insert(before.begin() + 1, "HKEY_CLASSES_ROOT\\AppID");
  EXPECT_EQ(Registry::dump(), before);
}

// Here the AppID key already existed beforehand, so the dump matches exactly.
TEST_F(RegistrationTest, RoundTripLeavesOtherProgramsEntriesAlone) {
  seedOtherPrograms();
  const auto before = Registry::dump();
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  ASSERT_EQ(DllUnregisterServer(), win::S_OK);
  EXPECT_EQ(Registry::dump(), before);
}

// Unregistering with nothing registered still succeeds and touches nothing.
TEST_F(RegistrationTest, UnregisteringWhatWasNeverRegistered) {
  seedOtherPrograms();
  const auto before = Registry::dump();
  EXPECT_EQ(DllUnregisterServer(), win::S_OK);
  EXPECT_EQ(Registry::dump(), before);
}

// Unregistering removes the sites written at registration although the settings now name a
// different one, leaving only the roots and the AppID key.
TEST_F(RegistrationTest, SitesChangedSinceRegistrationAreRemovedToo) {
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  auto settings = registrationSettings();
  settings.allowedSites = {u"elsewhere.example"};
  setRegistrationSettings(settings);
  ASSERT_EQ(DllUnregisterServer(), win::S_OK);
  EXPECT_EQ(Registry::dump(), (std::vector<std::string>{"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT\\AppID",
                                                        "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}));
}

// "user" in either case selects the per-user install: the classes go below Software\Classes of the
// current user, the machine keys below the current user itself, and the machine root stays empty.
TEST_F(RegistrationTest, PerUserInstallWritesBelowTheCurrentUserOnly) {
  for (const char16_t* user : {u"user", u"USER"}) {
    SCOPED_TRACE(base::wideToUtf8(user));
    Registry::clear();
    ASSERT_EQ(DllInstall(1, user), win::S_OK);
    EXPECT_EQ(Registry::dump(),
              join({{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\Software",
                     "HKEY_CURRENT_USER\\Software\\Classes"},
                    classLines("HKEY_CURRENT_USER\\Software\\Classes"), machineLines("HKEY_CURRENT_USER"),
                    {"HKEY_LOCAL_MACHINE"}}));
    // Uninstalling leaves the per-user Software, Classes and AppID keys.
    ASSERT_EQ(DllInstall(0, user), win::S_OK);
    EXPECT_EQ(Registry::dump(),
              (std::vector<std::string>{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\Software",
                                        "HKEY_CURRENT_USER\\Software\\Classes",
                                        "HKEY_CURRENT_USER\\Software\\Classes\\AppID", "HKEY_LOCAL_MACHINE"}));
  }
  // The switch lasts for its call only.
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  // The next plain registration writes below the machine root again.
  EXPECT_TRUE(Registry::keyExists(win::HKEY_LOCAL_MACHINE, u"Software\\MozillaPlugins\\@vantorix.com/QVPlugin"));
}

// What registration lists is what decides where the recorder modules'
// scriptable classes are safe: read back through the same key.
TEST_F(RegistrationTest, TheAllowedSitesItWritesAreReadBack) {
  // Subdomains and ports pass; a parent domain of a listed site and a host that merely starts with
  // a listed name do not.
  const struct {
    const char16_t* page;
    bool allowed;
  } pages[] = {
      {u"https://vantorix.com/", true},
      {u"https://www.vantorix.com/compose", true},
      {u"http://mail.example.net:8080/", true},
      {u"https://example.net/", false},
      {u"https://vantorix.com.example.org/", false},
  };
  // A page passes only while the plug-in is registered and the page is marked allowed.
  const auto check = [&](const char* when, bool registered) {
    for (const auto& p : pages) {
      SCOPED_TRACE(std::string(when) + " " + base::wideToUtf8(p.page));
      EXPECT_EQ(win::isPageOnAllowedSites(p.page, kPluginClassId), registered && p.allowed);
    }
  };
  check("before", false);
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  check("machine", true);
  ASSERT_EQ(DllUnregisterServer(), win::S_OK);
  check("unregistered", false);
  ASSERT_EQ(DllInstall(1, u"user"), win::S_OK);
  check("user", true);
  // The registry class id and the constant the checker is given must be the same string.
  EXPECT_EQ(std::string(kClassId.begin(), kClassId.end()), base::wideToUtf8(std::u16string(kPluginClassId)));
}

// Anything but "user" in either case, including a null line, "users" and "machine", installs for
// the machine and writes nothing below the current user.
TEST_F(RegistrationTest, OtherCommandLinesRegisterForTheMachine) {
  for (const char16_t* line : {static_cast<const char16_t*>(nullptr), u"", u"users", u"machine"}) {
    Registry::clear();
    ASSERT_EQ(DllInstall(1, line), win::S_OK);
    EXPECT_TRUE(Registry::keyExists(win::HKEY_CLASSES_ROOT, u"Vantorix.QVPlugin"));
    EXPECT_FALSE(Registry::keyExists(win::HKEY_CURRENT_USER, u"Software"));
  }
}

// A site containing a backslash, an empty site, or one ending in a backslash makes the install
// fail, and everything it had already written is removed.
TEST_F(RegistrationTest, FailedInstallRemovesWhatItWrote) {
  seedOtherPrograms();
  const auto before = Registry::dump();
  for (const char16_t* site : {u"bad\\site", u"", u"trailing\\"}) {
    SCOPED_TRACE(base::wideToUtf8(site));
    auto settings = registrationSettings();
    settings.allowedSites = {u"fine.example", site};
    setRegistrationSettings(settings);
    EXPECT_NE(DllInstall(1, nullptr), win::S_OK);
    EXPECT_EQ(Registry::dump(), before);
  }
}

// Empty settings fall back to one default site and to the plug-in's own filesystem path as the
// module; without the fixture, this test clears the registry itself.
TEST(RegistrationSettingsDefaults, VendorSiteAndOwnModule) {
  Registry::clear();
  setRegistrationSettings({});
  EXPECT_EQ(registrationSettings().allowedSites, std::vector<std::u16string>{u"vantorix.com"});
  ASSERT_EQ(DllRegisterServer(), win::S_OK);
  const auto path = Registry::getString(win::HKEY_LOCAL_MACHINE,
                                        u"Software\\MozillaPlugins\\@vantorix.com/QVPlugin", u"Path");
  ASSERT_TRUE(path);
  EXPECT_EQ(base::wideToUtf8(*path), FB::PluginCore::getFilesystemPath());
  EXPECT_FALSE(path->empty());
  Registry::clear();
}

}  // namespace
