#include "platform/fb/npapi/NpapiBrowser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace FB::Npapi {

namespace {

npapi::BrowserFuncs g_browser{};
bool g_hasBrowser = false;

}  // namespace

bool setBrowserFuncs(const npapi::BrowserFuncs& funcs) {
  npapi::BrowserFuncs copy{};
  std::memcpy(&copy, &funcs, std::min<std::size_t>(funcs.size, sizeof copy));
  copy.size = sizeof copy;
  const bool complete = copy.memalloc && copy.memfree && copy.geturlnotify && copy.posturlnotify &&
                        copy.destroystream && copy.getstringidentifier && copy.utf8fromidentifier &&
                        copy.identifierisstring && copy.intfromidentifier && copy.createobject &&
                        copy.retainobject && copy.releaseobject && copy.invoke && copy.invokeDefault &&
                        copy.getproperty && copy.hasproperty && copy.hasmethod && copy.releasevariantvalue &&
                        copy.setexception && copy.enumerate && copy.pluginthreadasynccall;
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

npapi::Identifier identifier(const std::string& name) { return g_browser.getstringidentifier(name.c_str()); }

std::string identifierName(npapi::Identifier id) {
  if (!g_browser.identifierisstring(id)) return std::to_string(g_browser.intfromidentifier(id));
  char* text = g_browser.utf8fromidentifier(id);
  if (!text) return "";
  std::string name(text);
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
  if (g_hasBrowser) g_browser.releasevariantvalue(&v);
  v.type = npapi::kVoid;
}

}  // namespace FB::Npapi
