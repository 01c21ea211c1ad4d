#pragma once
// A container's site for the safety tests of the modules' COM classes: it
// tells the page it shows (or, made without an address, answers nothing
// but IUnknown), and counts the references the object keeps.  The allowed
// sites are written where the plug-in's registration writes them.  One
// table of pages, on and off the allowed sites, checks every class that is
// locked to them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/com/Com.h"
#include "platform/win/AllowedSites.h"
#include "platform/win/Registry.h"

namespace qvtest {

class PageSite final : public win::IPageLocation {
 public:
  explicit PageSite(std::optional<std::u16string> url) : url_(std::move(url)) {}

  win::HRESULT QueryInterface(const win::IID& iid, void** object) override {
    const bool answers = iid == win::IID_IUnknown || (url_ && iid == win::IID_IPageLocation);
    *object = answers ? this : nullptr;
    if (!answers) return win::E_NOINTERFACE;
    AddRef();
    return win::S_OK;
  }
  win::ULONG AddRef() override { return ++references; }
  win::ULONG Release() override { return --references; }
  win::HRESULT get_LocationURL(win::BSTR* url) override {
    *url = win::SysAllocString(*url_);
    return win::S_OK;
  }

  win::ULONG references = 1;

 private:
  std::optional<std::u16string> url_;
};

// Lists `site` for the plug-in's control under `root` (the machine's or
// the user's keys), as registration does: a key of its own.
inline bool allowSite(win::HKEY root, std::u16string_view site) {
  const std::u16string path = std::u16string(win::kBrowserExtKey) + u"\\" +
                              win::allowedSitesKey(u"" QV_PLUGIN_CLASS_ID) + u"\\" + std::u16string(site);
  win::HKEY key{};
  if (win::RegCreateKeyExW(root, path, win::KEY_ALL_ACCESS, &key) != win::ERROR_SUCCESS) return false;
  win::RegCloseKey(key);
  return true;
}

// Lists "vantorix.com" for the machine and "mail.example.net" for the user,
// then checks that the object behind `safety` and `withSite` claims safety
// for untrusted callers of `iid` exactly on pages of those sites, never for
// untrusted data, and lets go of each site it is given.  Each time the
// object claims safety, `onAllowedPage` runs (the object serves the page).
template <class OnAllowedPage>
void checkSafeOnlyOnAllowedSites(win::IObjectSafety* safety, win::IObjectWithSite* withSite, const win::IID& iid,
                                 OnAllowedPage onAllowedPage) {
  using namespace win;
  Registry::clear();
  ASSERT_TRUE(allowSite(HKEY_LOCAL_MACHINE, u"vantorix.com"));
  ASSERT_TRUE(allowSite(HKEY_CURRENT_USER, u"mail.example.net"));
  const struct {
    const char* what;
    std::optional<std::u16string> page;  // nullopt: a site that does not say its page
    bool safe;
  } cases[] = {
      {"the vendor's site", u"https://vantorix.com/mail/inbox", true},
      {"a host below it, any port", u"http://WWW.Vantorix.com:8080/x", true},
      {"the user's own list", u"https://mail.example.net/", true},
      {"the domain above a listed host", u"https://example.net/", false},
      {"a look-alike host", u"https://vantorix.com.attacker.example/", false},
      {"the site only in the query", u"https://attacker.example/?vantorix.com", false},
      {"the site as a user name", u"https://vantorix.com@attacker.example/", false},
      {"a local file", u"file:///home/u/vantorix.com.html", false},
      {"a site that does not say its page", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageSite site(c.page);
    ASSERT_EQ(withSite->SetSite(&site), S_OK);
    DWORD supported = 7, enabled = 7;
    const HRESULT asked = safety->GetInterfaceSafetyOptions(iid, &supported, &enabled);
    const HRESULT set =
        safety->SetInterfaceSafetyOptions(iid, INTERFACESAFE_FOR_UNTRUSTED_CALLER, INTERFACESAFE_FOR_UNTRUSTED_CALLER);
    EXPECT_EQ(asked, c.safe ? S_OK : E_FAIL);
    EXPECT_EQ(set, c.safe ? S_OK : E_FAIL);
    EXPECT_EQ(supported, c.safe ? INTERFACESAFE_FOR_UNTRUSTED_CALLER : 0u);
    EXPECT_EQ(enabled, c.safe ? INTERFACESAFE_FOR_UNTRUSTED_CALLER : 0u);
    if (c.safe) onAllowedPage();
    // Untrusted data is never claimed, on any page.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(iid, INTERFACESAFE_FOR_UNTRUSTED_DATA, INTERFACESAFE_FOR_UNTRUSTED_DATA),
              E_FAIL);
    ASSERT_EQ(withSite->SetSite(nullptr), S_OK);
    EXPECT_EQ(site.references, 1u) << "the object let go of the site";
  }
  DWORD supported = 7, enabled = 7;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), E_FAIL) << "no site at all";
  EXPECT_EQ(supported | enabled, 0u);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IClassFactory, &supported, &enabled), E_NOINTERFACE);
}

}  // namespace qvtest
