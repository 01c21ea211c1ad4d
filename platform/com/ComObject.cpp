/*
 * Serves a module's COM classes. GetClassObject hands out a new ClassFactory per request; its
 * references and LockServer calls hold the server's lock count, and CreateInstance forwards to the
 * class's create function. Registration writes strings under the configured root and prefix, and
 * unregistration deletes whole trees. The site keeper and dispatch helpers live here too.
 */
#include "platform/com/ComObject.h"

#include <dlfcn.h>

#include "platform/base/utf.h"
#include "platform/win/AllowedSites.h"
#include "platform/win/Registry.h"

namespace win {
namespace {

// The interfaces of the type library are marshalled by the platform's
// type-library marshaller.
constexpr GUID kTypeLibMarshaller{0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Keeps the trailing slash: "/opt/x/lib.so" gives "/opt/x/", and a path without '/' gives "".
std::u16string folderOf(const std::u16string& path) {
  const auto slash = path.rfind(u'/');
  return slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
}

}  // namespace

HRESULT ComServer::GetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Linear search where the first entry with a matching CLSID wins, so a later duplicate is never
  // reached.
  for (const ComClassInfo& info : classes_) {
    if (!(info.clsid == clsid)) continue;
    auto* factory = new (std::nothrow) ClassFactory(*this, info);
    if (factory == nullptr) return E_OUTOFMEMORY;
    // Holding one reference across QueryInterface means a failed query drops the count back to
    // zero and deletes the factory. On success the count goes 1, 2, then 1, and the caller owns
    // that last reference.
    factory->AddRef();
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

std::u16string ComServer::ModulePath() const {
  Dl_info info{};
  // dladdr reports the loaded file that contains anchor_. Failure, or a name that is not valid
  // UTF-8, yields "", which RegisterServer turns into SELFREG_E_CLASS.
  if (::dladdr(anchor_, &info) == 0 || info.dli_fname == nullptr) return u"";
  return base::tryUtf8ToWide(info.dli_fname).value_or(u"");
}

bool ComServer::put(const std::u16string& path, std::u16string_view name, std::u16string_view value) const {
  // Paths are relative to the place: with prefix "Software\\Classes\\", the key "CLSID\\{...}"
  // lands at "Software\\Classes\\CLSID\\{...}" under place_.root.
  return Registry::setString(place_.root, place_.prefix + path, name, value);
}

void ComServer::remove(const std::u16string& path) const { Registry::deleteTree(place_.root, place_.prefix + path); }

HRESULT ComServer::RegisterServer() {
  const std::u16string path = ModulePath();
  if (path.empty()) return SELFREG_E_CLASS;
  return RegisterServerAt(path);
}

HRESULT ComServer::RegisterServerAt(const std::u16string& path) {
  const std::u16string libid = guidText(typeLib_.libid);
  // ok is chained with &&, so after the first failed write no further key is written, and keys
  // already written stay.
  bool ok = true;
  for (const ComClassInfo& info : classes_) {
    const std::u16string clsid = guidText(info.clsid);
    const std::u16string classKey = u"CLSID\\" + clsid;
    ok = ok && put(info.progId, u"", info.description) && put(info.progId + u"\\CLSID", u"", clsid);
    ok = ok && put(info.versionIndependentProgId, u"", info.description) &&
         put(info.versionIndependentProgId + u"\\CLSID", u"", clsid) &&
         put(info.versionIndependentProgId + u"\\CurVer", u"", info.progId);
    ok = ok && put(classKey, u"", info.description) && put(classKey + u"\\ProgID", u"", info.progId) &&
         put(classKey + u"\\VersionIndependentProgID", u"", info.versionIndependentProgId) &&
         put(classKey + u"\\Programmable", u"", u"") && put(classKey + u"\\InprocServer32", u"", path) &&
         put(classKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment") &&
         put(classKey + u"\\TypeLib", u"", libid);
  }
  // The library is always registered as version 1.0, locale 0, win64, with its help folder taken
  // from the server path.
  const std::u16string libKey = u"TypeLib\\" + libid + u"\\1.0";
  ok = ok && put(libKey, u"", typeLib_.description) && put(libKey + u"\\0\\win64", u"", path) &&
       put(libKey + u"\\FLAGS", u"", u"0") && put(libKey + u"\\HELPDIR", u"", folderOf(path));
  for (const ComInterfaceInfo& interface : typeLib_.interfaces) {
    const std::u16string key = u"Interface\\" + guidText(interface.iid);
    // Each interface is marshalled by kTypeLibMarshaller against the library registered above.
    ok = ok && put(key, u"", interface.name) && put(key + u"\\ProxyStubClsid32", u"", guidText(kTypeLibMarshaller)) &&
         put(key + u"\\TypeLib", u"", libid) && put(key + u"\\TypeLib", u"Version", u"1.0");
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ComServer::UnregisterServer() {
  for (const ComClassInfo& info : classes_) {
    remove(info.progId);
    remove(info.versionIndependentProgId);
    remove(u"CLSID\\" + guidText(info.clsid));
  }
  // Removes the whole library key, including every version beneath it, not just 1.0.
  remove(u"TypeLib\\" + guidText(typeLib_.libid));
  for (const ComInterfaceInfo& interface : typeLib_.interfaces) {
    remove(u"Interface\\" + guidText(interface.iid));
  }
  // Delete results are ignored, so this reports S_OK even when the keys were absent.
  return S_OK;
}

HRESULT ClassFactory::QueryInterface(const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
  // Only the first reference takes a module lock; the matching unlock comes when Release brings
  // the count to zero.
  if (references_ == 0) server_.Locks().lock();
  return ++references_;
}

ULONG ClassFactory::Release() {
  const ULONG left = --references_;
  if (left == 0) {
    server_.Locks().unlock();
    delete this;
  }
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
  return info_.create(server_, outer, iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  // Any nonzero value locks, and each lock needs its own LockServer(FALSE).
  if (lock != 0) {
    server_.Locks().lock();
  } else {
    server_.Locks().unlock();
  }
  return S_OK;
}

HRESULT variantToLong(const VARIANT& value, LONG* out) {
  switch (value.vt) {
    // Only VT_I4 and VT_INT are accepted; any other type gives DISP_E_TYPEMISMATCH and leaves *out
    // unchanged.
    case VT_I4:
    case VT_INT: *out = value.lVal; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ObjectWithSiteImpl::SetSite(IUnknown* site) {
  // AddRef comes before Release so that setting the current site again cannot drop it to zero in
  // between. Passing null just clears the site.
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT ObjectWithSiteImpl::GetSite(const IID& iid, void** site) {
  if (site == nullptr) return E_POINTER;
  *site = nullptr;
  if (site_ == nullptr) return E_FAIL;
  return site_->QueryInterface(iid, site);
}

ObjectWithSiteImpl::~ObjectWithSiteImpl() {
  if (site_ != nullptr) site_->Release();
}

// Consumes the caller's reference to page in every case. An address that cannot be read, or is
// null, counts as not allowed.
bool pageIsAllowed(IPageLocation& page, std::u16string_view classId) {
  BSTR url = nullptr;
  const bool answered = SUCCEEDED(page.get_LocationURL(&url));
  const bool allowed = answered && url != nullptr && isPageOnAllowedSites(std::u16string_view(url, SysStringLen(url)), classId);
  SysFreeString(url);
  page.Release();
  return allowed;
}

HRESULT returnString(std::u16string_view text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocString(text);
  // The caller owns the new BSTR.
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace win
