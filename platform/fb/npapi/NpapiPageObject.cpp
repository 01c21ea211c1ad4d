/*
 * Wraps an NPAPI object from the page so that plug-in code can read, write and call it as a
 * JSObject. The constructor registers one reference with the host, and the destructor hands that
 * reference back through the host, which decides when it is released. Each access first passes
 * liveInstance, which throws once the host has shut down or the table is gone. Arguments are
 * converted through ArgumentList, and each result filled by the browser is converted by adopt and
 * then released.
 */
#include "platform/fb/npapi/NpapiPageObject.h"

#include <cstdint>

#include "platform/fb/JSAPI.h"
#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiBrowserHost.h"
#include "platform/fb/npapi/NpapiVariant.h"

namespace FB::Npapi {

namespace {

// Arguments converted for one call, released when the call is over.
class ArgumentList {
 public:
  ArgumentList(const std::shared_ptr<NpapiBrowserHost>& host, const VariantList& args) : values_(args.size()) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      toNPVariant(host, args[i], values_[i]);
      // converted_ records how many entries have been filled, and the destructor releases only
      // those entries.
      converted_ = i + 1;
    }
  }
  ~ArgumentList() {
    for (std::size_t i = 0; i < converted_; ++i) releaseVariant(values_[i]);
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;

  const npapi::Variant* data() const { return values_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(values_.size()); }

 private:
  std::vector<npapi::Variant> values_;
  std::size_t converted_ = 0;
};

// Element `index` of a page array: NPAPI's integer identifiers are 32-bit,
// which no array that fits in memory outgrows.
npapi::Identifier elementIdentifier(std::uint32_t index) {
  // For example, index 2147483648 throws instead of wrapping to a negative identifier.
  if (index > INT32_MAX) throw bad_variant_cast("array index out of range");
  return browser().getintidentifier(static_cast<std::int32_t>(index));
}

// Takes over a result the browser filled.
variant adopt(const std::shared_ptr<NpapiBrowserHost>& host, npapi::Variant& result) {
  // The value is converted before the release, because releasing lets the browser free what the
  // variant holds.
  const variant value = toVariant(host, result);
  releaseVariant(result);
  return value;
}

}  // namespace

NpapiPageObject::NpapiPageObject(const std::shared_ptr<NpapiBrowserHost>& host, npapi::Object* object)
    : JSObject(host), object_(object) {
  // The host holds the reference count for this object, and the destructor returns it through
  // dropPageObject.
  host->holdPageObject(object);
}

NpapiPageObject::~NpapiPageObject() { npapiHost()->dropPageObject(object_); }

// After shutdown this gives null, because the host gave the reference back at that point.
npapi::Object* NpapiPageObject::object() const { return npapiHost()->isShutDown() ? nullptr : object_; }

bool NpapiPageObject::isSameObject(const JSObject& other) const {
  const auto* page = dynamic_cast<const NpapiPageObject*>(&other);
  // Compares the raw browser pointers, so two wrappers made separately for one page object count
  // as the same object.
  return page && page->object_ == object_;
}

std::shared_ptr<NpapiBrowserHost> NpapiPageObject::npapiHost() const {
  return std::static_pointer_cast<NpapiBrowserHost>(getHost());
}

npapi::NPP NpapiPageObject::liveInstance() const {
  const auto host = npapiHost();
  // Every browser call here goes through this check first, so a call after shutdown throws
  // script_error instead of using the instance.
  if (!host || host->isShutDown() || !hasBrowser()) throw script_error("The page has gone");
  return host->npp();
}

std::vector<std::string> NpapiPageObject::getMemberNames() const {
  const npapi::NPP npp = liveInstance();
  npapi::Identifier* ids = nullptr;
  std::uint32_t count = 0;
  // The browser allocates the ids array; it is freed once the names have been copied out.
  if (!browser().enumerate(npp, object_, &ids, &count)) throw script_error("The page object cannot list its members");
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) names.push_back(identifierName(ids[i]));
  if (ids) browser().memfree(ids);
  return names;
}

bool NpapiPageObject::hasProperty(const std::string& name) const {
  return browser().hasproperty(liveInstance(), object_, identifier(name));
}

bool NpapiPageObject::hasMethod(const std::string& name) const {
  return browser().hasmethod(liveInstance(), object_, identifier(name));
}

variant NpapiPageObject::getProperty(const std::string& name) const {
  const npapi::NPP npp = liveInstance();
  npapi::Variant result{};
  // A failed lookup gives an empty variant rather than throwing.
  if (!browser().getproperty(npp, object_, identifier(name), &result)) return variant();
  return adopt(npapiHost(), result);
}

variant NpapiPageObject::getElement(std::uint32_t index) const {
  const npapi::NPP npp = liveInstance();
  npapi::Variant result{};
  if (!browser().getproperty(npp, object_, elementIdentifier(index), &result)) return variant();
  return adopt(npapiHost(), result);
}

void NpapiPageObject::readBytes(std::uint32_t count, ByteList& out) const {
  const npapi::NPP npp = liveInstance();
  const npapi::BrowserFuncs& b = browser();
  for (std::uint32_t i = 0; i < count; ++i) {
    npapi::Variant element{};
    // A failed element read is treated as void, which then goes through toByte like any other
    // value.
    if (!b.getproperty(npp, object_, elementIdentifier(i), &element)) element.type = npapi::kVoid;
    // An int32 from 0 to 255 becomes a byte directly, without building a variant; for example 200
    // gives 0xC8. Values such as -1, 300, or a double go through toByte.
    if (element.type == npapi::kInt32 && element.value.intValue >= 0 && element.value.intValue <= 0xFF) {
      out.push_back(static_cast<std::uint8_t>(element.value.intValue));
      continue;
    }
    out.push_back(adopt(npapiHost(), element).toByte());
  }
}

void NpapiPageObject::setProperty(const std::string& name, const variant& value) {
  const npapi::NPP npp = liveInstance();
  ArgumentList arg(npapiHost(), {value});
  // setproperty may be missing from the table, so it is tested first. A missing entry and a
  // refusal from the browser both throw.
  if (!browser().setproperty || !browser().setproperty(npp, object_, identifier(name), arg.data()))
    throw script_error("Could not set " + name + " on the page object");
}

variant NpapiPageObject::invoke(const std::string& method, const VariantList& args) {
  const npapi::NPP npp = liveInstance();
  const auto host = npapiHost();
  ArgumentList list(host, args);
  npapi::Variant result{};
  // An empty method name calls the object itself as a function through invokeDefault.
  const bool ok = method.empty()
                      ? browser().invokeDefault(npp, object_, list.data(), list.size(), &result)
                      : browser().invoke(npp, object_, identifier(method), list.data(), list.size(), &result);
  if (!ok) throw script_error(method.empty() ? "Error calling the page function" : "Error calling method " + method);
  return adopt(host, result);
}

}  // namespace FB::Npapi
