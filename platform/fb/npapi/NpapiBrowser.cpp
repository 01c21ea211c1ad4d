/*
 * Keeps one process-wide copy of the browser's function table and a flag. setBrowserFuncs sets
 * them only when every required entry is present, and clearBrowserFuncs resets them. All the
 * helpers call through that copy. identifier maps a canonical array index to an integer identifier
 * and any other name to a string identifier, and identifierName turns either kind back into text.
 */
#include "platform/fb/npapi/NpapiBrowser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FB::Npapi {

namespace {

npapi::BrowserFuncs g_browser{};
bool g_hasBrowser = false;

}  // namespace

bool setBrowserFuncs(const npapi::BrowserFuncs& funcs) {
  npapi::BrowserFuncs copy{};
  // Copies no more than the browser's table declares in its size field and no more than this
  // struct holds. Entries past a shorter table stay zero from the initialiser. The size field is
  // then set to this struct's own layout.
  std::memcpy(&copy, &funcs, std::min<std::size_t>(funcs.size, sizeof copy));
  copy.size = sizeof copy;
  // getintidentifier, setproperty and getvalue are not in this list, so they may be null even
  // after success.
  const bool complete = copy.memalloc && copy.memfree && copy.geturlnotify && copy.posturlnotify &&
                        copy.destroystream && copy.getstringidentifier && copy.utf8fromidentifier &&
                        copy.identifierisstring && copy.intfromidentifier && copy.createobject &&
                        copy.retainobject && copy.releaseobject && copy.invoke && copy.invokeDefault &&
                        copy.getproperty && copy.hasproperty && copy.hasmethod && copy.releasevariantvalue &&
                        copy.setexception && copy.enumerate && copy.pluginthreadasynccall;
  // On failure, the table and flag from any earlier call are left untouched.
  if (!complete) return false;
  g_browser = copy;
  g_hasBrowser = true;
  return true;
}

void clearBrowserFuncs() {
  g_browser = npapi::BrowserFuncs{};
  g_hasBrowser = false;
}

const npapi::BrowserFuncs& browser() { return g_browser; }

bool hasBrowser() { return g_hasBrowser; }

namespace {

// "0", "17": the canonical decimal form of an index the browser can name
// with an integer identifier.
bool isArrayIndex(const std::string& name, std::int32_t& index) {
  // Leading zeros are rejected, so "07" stays a string name. A length of ten digits at most keeps
  // the value within 64 bits. For example, "2147483648" passes the length test but fails the
  // INT32_MAX test.
  if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
  std::int64_t value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return false;
  index = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

// Array elements go by integer identifiers, as NPAPI names them: the browser
// then indexes the array instead of looking a name up.
npapi::Identifier identifier(const std::string& name) {
  std::int32_t index = 0;
  if (g_browser.getintidentifier && isArrayIndex(name, index)) return g_browser.getintidentifier(index);
  return g_browser.getstringidentifier(name.c_str());
}

std::string identifierName(npapi::Identifier id) {
  if (!g_browser.identifierisstring(id)) return std::to_string(g_browser.intfromidentifier(id));
  char* text = g_browser.utf8fromidentifier(id);
  if (!text) return "";
  std::string name(text);
  // The browser allocated this text, so it is freed with the browser's own memfree once it has
  // been copied.
  g_browser.memfree(text);
  return name;
}

char* browserStrdup(const std::string& text) {
  auto* copy = static_cast<char*>(g_browser.memalloc(static_cast<std::uint32_t>(text.size() + 1)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void releaseVariant(npapi::Variant& v) {
  // With no table, the value is only marked void, and whatever it held is not released.
  if (g_hasBrowser) g_browser.releasevariantvalue(&v);
  v.type = npapi::kVoid;
}

}  // namespace FB::Npapi
