#pragma once
// The browser's function table as the plug-in received it at NP_Initialize,
// and the small helpers every part of the binding needs around it:
// identifiers by name, text the browser may free, variant release.

#include <string>

#include "platform/fb/npapi/NpapiTypes.h"

namespace FB::Npapi {

// Keeps a copy of the browser's table.  A browser with an older, shorter
// table gets the missing entries as null.  Gives false when the table lacks
// a function the binding cannot do without.
bool setBrowserFuncs(const npapi::BrowserFuncs& funcs);
void clearBrowserFuncs();
// The table; every entry is null before NP_Initialize and after NP_Shutdown.
const npapi::BrowserFuncs& browser();
bool hasBrowser();

npapi::Identifier identifier(const std::string& name);
// A string identifier's name; an integer identifier gives its decimal text.
std::string identifierName(npapi::Identifier id);

// A copy of text in memory from the browser's allocator, which is how
// strings handed to the browser must be allocated.
char* browserStrdup(const std::string& text);
void releaseVariant(npapi::Variant& v);

}  // namespace FB::Npapi
