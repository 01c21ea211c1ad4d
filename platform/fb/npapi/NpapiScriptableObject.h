#pragma once
// The page's view of a scriptable object: an NPAPI object whose methods and
// properties are the object's members by page name.  Every scriptable
// object that has listeners (FB::JSAPIImpl) also answers
// addEventListener(name, fn) and removeEventListener(name, fn), as page
// script expects of a plug-in element.
//
// A member's exception reaches the page as a script exception with its
// text.  Once its instance is gone the view is cut off: every call on it
// then fails with "The plugin is invalid".

#include <memory>

#include "platform/fb/JSAPI.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace FB::Npapi {

class NpapiBrowserHost;

struct ScriptableObject : npapi::Object {
  // Made through the browser (so the browser owns the reference count);
  // the result is retained once for the caller.
  static ScriptableObject* create(npapi::NPP npp, const std::shared_ptr<NpapiBrowserHost>& host,
                                  const JSAPIPtr& api);
  // True when the object was made by this binding.
  static bool isScriptableObject(const npapi::Object* object);

  void invalidateView();

  std::weak_ptr<NpapiBrowserHost> host;
  JSAPIPtr api;
};

}  // namespace FB::Npapi
