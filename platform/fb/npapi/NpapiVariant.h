#pragma once
// Values between the page (NPAPI variants) and the plug-in (FB::variant).
//
// To the plug-in: undefined is empty, null is null, numbers keep their
// kind, text is UTF-8, the page's views of scriptable objects give the
// object back, and every other page object (functions, option objects,
// arrays) becomes an FB::JSObject.  To the page: 64-bit integers and
// doubles become numbers, wide text becomes UTF-8, lists become page arrays.

#include <memory>

#include "platform/fb/variant.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace FB::Npapi {

class NpapiBrowserHost;

variant toVariant(const std::shared_ptr<NpapiBrowserHost>& host, const npapi::Variant& value);

// Fills `out`, which then owns what it holds (text from the browser's
// allocator, a retained object): the receiver releases it.  Throws
// FB::script_error when a value cannot cross (e.g. a list without a page).
void toNPVariant(const std::shared_ptr<NpapiBrowserHost>& host, const variant& value, npapi::Variant& out);

}  // namespace FB::Npapi
