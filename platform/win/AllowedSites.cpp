/*
 * Decides whether a page's address falls under a control's allowed-sites list. pageHost takes the
 * lower-cased host out of an http or https address, sitesUnder reads the subkey names of the list
 * key in one root, and covers matches each name against the host. The current user's list is
 * checked before the machine's, and the first match wins.
 */
#include "platform/win/AllowedSites.h"

#include <algorithm>

#include "platform/base/AsciiText.h"
#include "platform/win/Registry.h"

namespace win {
namespace {

using base::asciiLowered;

// The scheme ends at the first ":" and must be followed by "//".
bool isWebAddress(std::u16string_view url, std::size_t& authority) {
  const std::size_t colon = url.find(u':');
  if (colon == std::u16string_view::npos) return false;
  const std::u16string scheme = asciiLowered(url.substr(0, colon));
  if (scheme != u"http" && scheme != u"https") return false;
  if (url.substr(colon + 1, 2) != u"//") return false;
  authority = colon + 3;
  return true;
}

// Each subkey name is one site, lower-cased to compare with the lower-cased host; a key that
// cannot be opened gives an empty list, the same as no list.
std::vector<std::u16string> sitesUnder(HKEY root, const std::u16string& path) {
  std::vector<std::u16string> sites;
  HKEY key{};
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return sites;
  std::u16string name;
  for (DWORD index = 0; RegEnumKeyExW(key, index, &name) == ERROR_SUCCESS; ++index) sites.push_back(asciiLowered(name));
  RegCloseKey(key);
  return sites;
}

// "*.example.com" matches like "example.com". The dot check keeps "badexample.com" out: for host
// "mail.example.com" (16 units) and site "example.com" (11), host[4] must be '.'.
bool covers(std::u16string_view site, std::u16string_view host) {
  if (site == u"*") return true;
  if (site.starts_with(u"*.")) site.remove_prefix(2);
  // A site of just "*." is left empty and covers nothing.
  if (site.empty()) return false;
  if (host == site) return true;
  return host.size() > site.size() && host.ends_with(site) && host[host.size() - site.size() - 1] == u'.';
}

}  // namespace

std::u16string allowedSitesKey(std::u16string_view classId) {
  return u"Stats\\" + std::u16string(classId) + u"\\iexplore\\AllowedDomains";
}

std::u16string pageHost(std::u16string_view url) {
  std::size_t begin = 0;
  if (!isWebAddress(url, begin)) return u"";
  std::u16string_view authority = url.substr(begin);
  // The authority ends at the first path, query, fragment or backslash.
  authority = authority.substr(0, authority.find_first_of(u"/?#\\"));
  // Searching from the end lets only the last '@' end the user part.
  if (const std::size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // A bracketed IPv6 literal keeps its brackets and loses the port. With no ']', npos + 1 wraps to
  // 0, the host comes out empty, and the page is not allowed.
  if (authority.starts_with(u'[')) return asciiLowered(authority.substr(0, authority.find(u']') + 1));
  return asciiLowered(authority.substr(0, authority.find(u':')));
}

bool isPageOnAllowedSites(std::u16string_view url, std::u16string_view classId) {
  const std::u16string host = pageHost(url);
  if (host.empty()) return false;
  const std::u16string path = std::u16string(kBrowserExtKey) + u"\\" + allowedSitesKey(classId);
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    for (const std::u16string& site : sitesUnder(root, path)) {
      if (covers(site, host)) return true;
    }
  }
  return false;
}

}  // namespace win
