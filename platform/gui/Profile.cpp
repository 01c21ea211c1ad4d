/*
 * Keeps profile settings as string values under HKEY_CURRENT_USER\Profile\<section>, converting
 * UTF-8 names and text to UTF-16 for the registry.
 */
#include "platform/gui/Profile.h"

#include <algorithm>
#include <string>

#include <utf8.h>

#include "platform/base/AsciiText.h"
#include "platform/win/Registry.h"

namespace win {
namespace {

std::u16string wide(std::string_view text) {
  std::u16string out;
  utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

std::u16string sectionPath(std::string_view section) { return u"Profile\\" + wide(section); }

}  // namespace

UINT GetProfileIntA(std::string_view section, std::string_view key, int fallback) {
  const auto text = Registry::getString(HKEY_CURRENT_USER, sectionPath(section), wide(key));
  if (!text) return static_cast<UINT>(fallback);
  std::size_t at = 0;
  while (at < text->size() && base::isSpaceOrTab((*text)[at])) ++at;
  const bool negative = at < text->size() && (*text)[at] == u'-';
  if (negative) ++at;
  long long value = 0;
  for (; at < text->size() && (*text)[at] >= u'0' && (*text)[at] <= u'9'; ++at) {
    // Clamping each step keeps the value within UINT, so "99999999999" gives 4294967295 instead of
    // overflowing.
    value = std::min<long long>(value * 10 + ((*text)[at] - u'0'), 0xFFFFFFFFll);
  }
  // Text with no digits leaves value at 0, so "abc" returns 0 rather than the fallback, and "-5"
  // also returns 0.
  return negative ? 0 : static_cast<UINT>(value);
}

BOOL WriteProfileStringA(std::string_view section, std::string_view key, const char* value) {
  if (!value) {
    HKEY opened{};
    if (RegOpenKeyExW(HKEY_CURRENT_USER, sectionPath(section), 0, KEY_SET_VALUE, &opened) !=
        ERROR_SUCCESS) {
      // With the section key absent there is nothing to delete, so removal still reports success.
      return 1;
    }
    RegDeleteValueW(opened, wide(key));
    RegCloseKey(opened);
    return 1;
  }
  return Registry::setString(HKEY_CURRENT_USER, sectionPath(section), wide(key), wide(value)) ? 1 : 0;
}

}  // namespace win
