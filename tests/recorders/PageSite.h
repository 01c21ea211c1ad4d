#pragma once
// A container's site for the recorder COM classes' safety tests: it tells
// the page it shows (or, made without an address, answers nothing but
// IUnknown), and counts the references the object keeps.  The allowed
// sites are written where the plug-in's registration writes them.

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

}  // namespace qvtest
