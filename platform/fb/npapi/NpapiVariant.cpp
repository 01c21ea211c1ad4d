/*
 * Converts values between the browser's NPAPI variants and the plug-in's variant, in both
 * directions. toVariant wraps page objects in NpapiPageObject and hands back the plug-in's own
 * scriptable objects as their JSAPI. toNPVariant fills a browser value that its receiver owns,
 * copying text into browser memory and retaining objects. Lists become page arrays through
 * makePageArray, which calls toNPVariant for each element, so nested lists recurse.
 */
#include "platform/fb/npapi/NpapiVariant.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/fb/JSAPI.h"
#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiBrowserHost.h"
#include "platform/fb/npapi/NpapiPageObject.h"
#include "platform/fb/npapi/NpapiScriptableObject.h"
#include "platform/fb/npapi/Wtf8.h"

namespace FB::Npapi {

namespace {

void setString(npapi::Variant& out, const std::string& text) {
  // The browser's string carries a 32-bit length, so longer text cannot be described.
  if (text.size() > UINT32_MAX) throw script_error("text too long for the page");
  char* copy = browserStrdup(text);
  if (!copy) throw script_error("out of memory");
  // The type is set only once the copy exists, so a throw leaves out void.
  out.type = npapi::kString;
  out.value.stringValue = {copy, static_cast<std::uint32_t>(text.size())};
}

void setObject(npapi::Variant& out, npapi::Object* object) {
  if (!object) {
    out.type = npapi::kNull;
    return;
  }
  out.type = npapi::kObject;
  out.value.objectValue = object;
}

void setNumber(npapi::Variant& out, double d) {
  out.type = npapi::kDouble;
  out.value.doubleValue = d;
}

// A page array made by the page's own Array, so the page sees a real array.
npapi::Object* makePageArray(const std::shared_ptr<NpapiBrowserHost>& host, const VariantList& list) {
  npapi::Object* window = host->windowObject();
  if (!window) throw script_error("no page to make an array in");
  npapi::Variant array{};
  const bool made = browser().invoke(host->npp(), window, identifier("Array"), nullptr, 0, &array);
  // Released right after its one call and before the result is checked, so no exit path below has
  // to release it.
  browser().releaseobject(window);
  if (!made || array.type != npapi::kObject) {
    if (made) releaseVariant(array);
    throw script_error("the page could not make an array");
  }
  const npapi::Identifier push = identifier("push");
  for (const variant& item : list) {
    npapi::Variant element{};
    npapi::Variant ignored{};
    try {
      toNPVariant(host, item, element);
    } catch (...) {
      // An element that cannot cross releases the half-built array before the error goes on.
      releaseVariant(array);
      throw;
    }
    const bool pushed = browser().invoke(host->npp(), array.value.objectValue, push, &element, 1, &ignored);
    // The element is released after every push, and push's result only when the call succeeded and
    // so filled it.
    releaseVariant(element);
    if (pushed) releaseVariant(ignored);
  }
  return array.value.objectValue;
}

}  // namespace

variant toVariant(const std::shared_ptr<NpapiBrowserHost>& host, const npapi::Variant& value) {
  switch (value.type) {
    case npapi::kVoid:
      return variant();
    case npapi::kNull:
      return variant(null_type{});
    case npapi::kBoolType:
      return variant(value.value.boolValue);
    case npapi::kInt32:
      return variant(value.value.intValue);
    case npapi::kDouble:
      return variant(value.value.doubleValue);
    case npapi::kString: {
      const std::string_view text(value.value.stringValue.utf8 ? value.value.stringValue.utf8 : "",
                                  value.value.stringValue.length);
      // Text that only UTF-16 can hold reaches the plug-in as wide text.
      if (hasLoneSurrogate(text)) return variant(wtf8ToWide(text));
      return variant(std::string(text));
    }
    case npapi::kObject: {
      npapi::Object* object = value.value.objectValue;
      if (!object) return variant(null_type{});
      if (ScriptableObject::isScriptableObject(object)) {
        const auto* view = static_cast<const ScriptableObject*>(object);
        // A view whose api is gone gives null rather than a wrapper.
        if (view->api) return variant(view->api);
        return variant(null_type{});
      }
      return variant(JSObjectPtr(std::make_shared<NpapiPageObject>(host, object)));
    }
  }
  return variant();
}

void toNPVariant(const std::shared_ptr<NpapiBrowserHost>& host, const variant& value, npapi::Variant& out) {
  // Void comes first, so an empty value needs no more, and a throw from any case leaves nothing to
  // release.
  out.type = npapi::kVoid;
  switch (value.kind()) {
    case variant::Kind::Empty:
      return;
    case variant::Kind::Null:
      out.type = npapi::kNull;
      return;
    case variant::Kind::Bool:
      out.type = npapi::kBoolType;
      out.value.boolValue = value.convert_cast<bool>();
      return;
    case variant::Kind::Int32:
      out.type = npapi::kInt32;
      out.value.intValue = value.convert_cast<std::int32_t>();
      return;
    case variant::Kind::Int64:
    case variant::Kind::UInt64:
    case variant::Kind::Double:
      // 64-bit integers become doubles, which are exact only up to 2^53: 2^53 + 1 reaches the page
      // as 2^53.
      return setNumber(out, value.convert_cast<double>());
    case variant::Kind::String:
      return setString(out, value.convert_cast<std::string>());
    case variant::Kind::WString:
      return setString(out, wideToWtf8(value.convert_cast<std::u16string>()));
    case variant::Kind::API:
      return setObject(out, host->scriptableObjectFor(value.convert_cast<JSAPIPtr>()));
    case variant::Kind::Object: {
      // Only objects wrapped as NpapiPageObject can cross, and any other JSObject reaches the page
      // as null. Retaining gives out its own reference.
      const auto page = std::dynamic_pointer_cast<NpapiPageObject>(value.convert_cast<JSObjectPtr>());
      return setObject(out, page ? browser().retainobject(page->object()) : nullptr);
    }
    case variant::Kind::List:
      return setObject(out, makePageArray(host, value.convert_cast<VariantList>()));
  }
}

}  // namespace FB::Npapi
