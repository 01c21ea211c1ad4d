#pragma once
// What a module needs to serve COM classes, written once: the object
// wrapper that counts references and answers QueryInterface (aggregatable),
// the class factory, dispatch by dispatch id from a member table, the
// scripting-safety and site interfaces, and the module object behind
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer with the registration they write.
//
// A class T derives from its interfaces (a dual interface derived from
// IDispatch, ObjectSafety, ObjectWithSite) and gives
//   IUnknown* CastTo(const IID& iid)  — the interface for iid, or null;
// ComObject<T> adds the reference counting.  Every module keeps its own
// ComServer, whose lock count says when that module may be unloaded.

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/com/Com.h"
#include "platform/com/TypeInfo.h"
#include "platform/win/Registry.h"

namespace win {

class ComServer;

// One creatable class of a module and what its registration says.
struct ComClassInfo {
  CLSID clsid;
  std::u16string progId;                 // "Tonetrap.SoundRec.1"
  std::u16string versionIndependentProgId;  // "Tonetrap.SoundRec"
  std::u16string description;            // "SoundRec Class"
  HRESULT (*create)(ComServer& server, IUnknown* outer, const IID& iid, void** object);
};

struct ComInterfaceInfo {
  IID iid;
  std::u16string name;  // "ISoundRec"
  std::u16string help;  // "ISoundRec Interface"
};

struct ComTypeLibInfo {
  GUID libid;
  std::u16string name;         // "TONETRAPLib"
  std::u16string description;  // "Tonetrap 1.0 Type Library"
  std::vector<ComInterfaceInfo> interfaces;
};

// Where a server's keys go: the classes root, or a per-machine
// registration under HKEY_LOCAL_MACHINE\Software\Classes.
struct ComRegistryPlace {
  HKEY root = HKEY_CLASSES_ROOT;
  std::u16string prefix;  // "" or "Software\\Classes\\"
};

class ComServer {
 public:
  ComServer(ComTypeLibInfo typeLib, std::vector<ComClassInfo> classes, const void* addressInModule,
            ComRegistryPlace place = {})
      : typeLib_(std::move(typeLib)), classes_(std::move(classes)), anchor_(addressInModule), place_(std::move(place)) {}

  // Objects, class objects and LockServer(true) hold the module.
  ComModule& Locks() { return locks_; }

  HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object);
  // S_OK when no object and no lock remains, else S_FALSE.
  HRESULT CanUnloadNow() const { return locks_.canUnloadNow(); }
  // Writes the classes, their ProgIDs, the type library and its interfaces
  // in the server's place, with this library's own path as the server.
  HRESULT RegisterServer();
  // The same with `path` as the server.
  HRESULT RegisterServerAt(const std::u16string& path);
  HRESULT UnregisterServer();

  // The library file that holds this module (found from its address).
  std::u16string ModulePath() const;
  const ComTypeLibInfo& TypeLib() const { return typeLib_; }

 private:
  bool put(const std::u16string& path, std::u16string_view name, std::u16string_view value) const;
  void remove(const std::u16string& path) const;

  ComTypeLibInfo typeLib_;
  std::vector<ComClassInfo> classes_;
  const void* anchor_;
  ComRegistryPlace place_;
  ComModule locks_;
};

// Reference counting for T, aggregatable: made with an outer object, every
// interface's IUnknown calls go to the outer one, and the creator gets the
// inner unknown that alone controls the object's life.
template <class T>
class ComObject final : public T {
 public:
  static HRESULT Create(ComServer& server, IUnknown* outer, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An aggregated object hands its outer only its inner unknown.
    if (outer != nullptr && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* created = new (std::nothrow) ComObject(server.Locks(), outer);
    if (created == nullptr) return E_OUTOFMEMORY;
    created->inner_.AddRef();
    const HRESULT result = created->inner_.QueryInterface(iid, object);
    created->inner_.Release();
    return result;
  }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    return outer_ != nullptr ? outer_->QueryInterface(iid, object) : inner_.QueryInterface(iid, object);
  }
  ULONG AddRef() override { return outer_ != nullptr ? outer_->AddRef() : inner_.AddRef(); }
  ULONG Release() override { return outer_ != nullptr ? outer_->Release() : inner_.Release(); }

 private:
  struct Inner final : IUnknown {
    explicit Inner(ComObject& self) : self(self) {}
    HRESULT QueryInterface(const IID& iid, void** object) override {
      if (object == nullptr) return E_POINTER;
      IUnknown* found = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : self.CastTo(iid);
      *object = found;
      if (found == nullptr) return E_NOINTERFACE;
      found->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
      const ULONG left = --references;
      if (left == 0) delete &self;
      return left;
    }
    ComObject& self;
    std::atomic<ULONG> references{0};
  };

  ComObject(ComModule& module, IUnknown* outer) : inner_(*this), outer_(outer), module_(module) { module_.lock(); }
  ~ComObject() { module_.unlock(); }

  Inner inner_;
  IUnknown* outer_;
  ComModule& module_;
};

// The class factory of one class of a module; lives as long as the module.
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(ComServer& server, const ComClassInfo& info) : server_(server), info_(info) {}
  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ComServer& server_;
  const ComClassInfo& info_;
  std::atomic<ULONG> references_{0};
};

// ---- dispatch by id ----

// One member of a dual interface: its dispatch id, its name, how it may be
// invoked and how many arguments it takes; the call reads the arguments
// (first argument at index 0) and fills the result.  The help string is
// the type library's text for the member.
template <class T>
struct DispatchMember {
  DISPID id;
  std::u16string_view name;
  std::uint16_t kind;  // DISPATCH_METHOD or DISPATCH_PROPERTYGET
  UINT arguments;
  HRESULT (*call)(T& object, const VARIANT* const* arguments, VARIANT* result);
  std::u16string_view help = {};
};

// An argument as a 32-bit integer (from any integer or boolean variant).
HRESULT variantToLong(const VARIANT& value, LONG* out);

// The IDispatch part of T's dual interface `Interface`, from T's table
//   static std::span<const DispatchMember<T>> DispatchMembers();
// A class that also gives its interface's description
//   static const ComInterfaceInfo& InterfaceInfo();
// serves type information with the help strings of the interface and of
// every member; others serve none.
template <class T, class Interface>
class DispatchImpl : public Interface {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = describesItself() ? 1 : 0;
    return S_OK;
  }

  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if constexpr (describesItself()) {
      if (index != 0) return DISP_E_BADINDEX;
      std::vector<TypeInfoMember> members;
      for (const DispatchMember<T>& member : T::DispatchMembers()) {
        members.push_back({member.id, std::u16string(member.name), std::u16string(member.help)});
      }
      const ComInterfaceInfo& described = T::InterfaceInfo();
      return CreateTypeInfo(described.name, described.help, std::move(members), info);
    } else {
      return DISP_E_BADINDEX;
    }
  }

  HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, UINT count, LCID, DISPID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = -1;
    const DispatchMember<T>* member = find(names[0]);
    if (member == nullptr) return DISP_E_UNKNOWNNAME;
    ids[0] = member->id;
    if (count > 1) result = DISP_E_UNKNOWNNAME;  // members take no named arguments
    return result;
  }

  HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result, void*,
                 UINT*) override {
    for (const DispatchMember<T>& member : T::DispatchMembers()) {
      if (member.id != id) continue;
      if ((flags & member.kind) == 0) return DISP_E_MEMBERNOTFOUND;
      const UINT given = params != nullptr ? params->cArgs : 0;
      if (given != member.arguments || (params != nullptr && params->cNamedArgs != 0)) return DISP_E_BADPARAMCOUNT;
      std::vector<const VARIANT*> arguments(given);
      for (UINT i = 0; i < given; ++i) arguments[i] = &params->rgvarg[given - 1 - i];
      VARIANT ignored;
      VARIANT* out = result != nullptr ? result : &ignored;
      *out = VARIANT();
      const HRESULT outcome = member.call(static_cast<T&>(*this), arguments.data(), out);
      if (result == nullptr) VariantClear(&ignored);
      return outcome;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  static constexpr bool describesItself() {
    return requires { T::InterfaceInfo(); };
  }
  static const DispatchMember<T>* find(std::u16string_view name) {
    for (const DispatchMember<T>& member : T::DispatchMembers()) {
      if (base::equalsNoCase(member.name, name)) return &member;
    }
    return nullptr;
  }
};

// Asks the page its address, releases it, and checks the address against
// the control's allowed sites.
bool pageIsAllowed(IPageLocation& page, std::u16string_view classId);

// Reports the object safe for the options in `Supported` only while its
// site (T is also an ObjectWithSiteImpl) shows a web page on the sites
// allowed for the control `ClassId` (platform/win/AllowedSites.h).  Without
// a site, on any other page or for a site that does not say its page, the
// object is safe for nothing and asking for an option fails, so a page
// elsewhere cannot script a device or the files it records.
template <class T, DWORD Supported, const std::u16string_view& ClassId>
class SiteLockedObjectSafetyImpl : public IObjectSafety {
 public:
  HRESULT GetInterfaceSafetyOptions(const IID& iid, DWORD* supported, DWORD* enabled) override {
    if (supported == nullptr || enabled == nullptr) return E_POINTER;
    *supported = *enabled = 0;
    if (!hasInterface(iid)) return E_NOINTERFACE;
    if (!onAllowedPage()) return E_FAIL;
    *supported = Supported;
    *enabled = enabled_;
    return S_OK;
  }
  HRESULT SetInterfaceSafetyOptions(const IID& iid, DWORD mask, DWORD enabled) override {
    if (!hasInterface(iid)) return E_NOINTERFACE;
    if ((mask & ~Supported) != 0) return E_FAIL;
    if ((mask & enabled) != 0 && !onAllowedPage()) return E_FAIL;
    enabled_ = (enabled_ & ~mask) | (enabled & mask);
    return S_OK;
  }

 private:
  bool hasInterface(const IID& iid) { return iid == IID_IUnknown || static_cast<T*>(this)->CastTo(iid) != nullptr; }
  // Asked afresh each time: a container may move the object to another site.
  bool onAllowedPage() {
    void* found = nullptr;
    if (FAILED(static_cast<T*>(this)->GetSite(IID_IPageLocation, &found)) || found == nullptr) return false;
    return pageIsAllowed(*static_cast<IPageLocation*>(found), ClassId);
  }
  DWORD enabled_ = Supported;
};

// Keeps the site a container gives (one reference) until the next one or
// the object's end.
class ObjectWithSiteImpl : public IObjectWithSite {
 public:
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(const IID& iid, void** site) override;

 protected:
  ~ObjectWithSiteImpl();

 private:
  IUnknown* site_ = nullptr;
};

// BSTR results of properties: E_OUTOFMEMORY when the string cannot be had.
HRESULT returnString(std::u16string_view text, BSTR* out);

}  // namespace win

namespace win {

// Table entries for members of common shapes: `&Class::member` is enough.
template <class>
struct MemberClass;
template <class T, class R, class... A>
struct MemberClass<R (T::*)(A...)> {
  using type = T;
};
template <auto Member>
using MemberClassOf = typename MemberClass<decltype(Member)>::type;

// HRESULT get_X(LONG* pVal)
template <auto Member>
HRESULT dispatchGetLong(MemberClassOf<Member>& object, const VARIANT* const*, VARIANT* result) {
  LONG value = 0;
  const HRESULT outcome = (object.*Member)(&value);
  result->vt = VT_I4;
  result->lVal = value;
  return outcome;
}

// HRESULT get_X(BSTR* pVal), or with one LONG argument before it
template <auto Member>
HRESULT dispatchGetString(MemberClassOf<Member>& object, const VARIANT* const* arguments, VARIANT* result) {
  BSTR value = nullptr;
  HRESULT outcome;
  if constexpr (std::is_invocable_v<decltype(Member), MemberClassOf<Member>&, LONG, BSTR*>) {
    LONG index = 0;
    if (const HRESULT converted = variantToLong(*arguments[0], &index); FAILED(converted)) return converted;
    outcome = (object.*Member)(index, &value);
  } else {
    outcome = (object.*Member)(&value);
  }
  result->vt = VT_BSTR;
  result->bstrVal = value;
  return outcome;
}

// HRESULT X(LONG...)
template <auto Member>
HRESULT dispatchCall(MemberClassOf<Member>& object, const VARIANT* const* arguments, VARIANT*) {
  using T = MemberClassOf<Member>;
  LONG values[4] = {};
  constexpr UINT count = std::is_invocable_v<decltype(Member), T&, LONG, LONG, LONG, LONG> ? 4
                         : std::is_invocable_v<decltype(Member), T&, LONG, LONG, LONG> ? 3
                         : std::is_invocable_v<decltype(Member), T&, LONG, LONG> ? 2
                         : std::is_invocable_v<decltype(Member), T&, LONG> ? 1 : 0;
  for (UINT i = 0; i < count; ++i) {
    if (const HRESULT converted = variantToLong(*arguments[i], &values[i]); FAILED(converted)) return converted;
  }
  if constexpr (count == 4) return (object.*Member)(values[0], values[1], values[2], values[3]);
  else if constexpr (count == 3) return (object.*Member)(values[0], values[1], values[2]);
  else if constexpr (count == 2) return (object.*Member)(values[0], values[1]);
  else if constexpr (count == 1) return (object.*Member)(values[0]);
  else return (object.*Member)();
}

}  // namespace win
