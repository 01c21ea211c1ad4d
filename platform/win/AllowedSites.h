#pragma once
// The sites a browser runs an ActiveX control on without asking: the
// control's registration lists them, one key per site, below
//   <root>\Software\Microsoft\Windows\CurrentVersion\Ext\Stats\<class id>\iexplore\AllowedDomains
// in HKEY_LOCAL_MACHINE, or in HKEY_CURRENT_USER for one user's
// registration.  A site "example.com" covers that host and every host below
// it ("mail.example.com"); "*" covers every site.

#include <string>
#include <string_view>
#include <vector>

namespace win {

// Where a browser keeps its settings of each control, below the root.
inline constexpr std::u16string_view kBrowserExtKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext";

// The key of the control's allowed sites, below kBrowserExtKey.
std::u16string allowedSitesKey(std::u16string_view classId);

// True when `url` is a web page (http or https) on one of the sites listed
// for the control, the current user's or the machine's.  Anything else is
// not: another scheme, an address without a host, no list at all.
bool isPageOnAllowedSites(std::u16string_view url, std::u16string_view classId);

// The host of an http or https address in lower case, without user,
// password or port; "" for any other address.
std::u16string pageHost(std::u16string_view url);

}  // namespace win
