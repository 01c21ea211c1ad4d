/*
 * A minimal ITypeInfo that answers documentation queries. CreateTypeInfo builds it from an
 * interface name, help text and member list. GetDocumentation looks up a dispatch id, where
 * MEMBERID_NIL stands for the interface itself. Its reference count alone decides its life.
 */
#include "platform/com/TypeInfo.h"

#include <atomic>
#include <new>
#include <utility>

namespace win {
namespace {

class MemberTypeInfo final : public ITypeInfo {
 public:
  MemberTypeInfo(std::u16string name, std::u16string help, std::vector<TypeInfoMember> members)
      : self_{MEMBERID_NIL, std::move(name), std::move(help)}, members_(std::move(members)) {}

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_ITypeInfo)) return E_NOINTERFACE;
    *object = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // Both strings are allocated before any output is written, so on failure the outputs stay
  // untouched and nothing leaks. Null output pointers are skipped.
  HRESULT GetDocumentation(DISPID member, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    const TypeInfoMember* found = find(member);
    if (found == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    if (helpContext != nullptr) *helpContext = 0;
    if (helpFile != nullptr) *helpFile = nullptr;
    BSTR madeName = nullptr;
    if (name != nullptr && (madeName = SysAllocString(found->name)) == nullptr) return E_OUTOFMEMORY;
    BSTR madeHelp = nullptr;
    if (docString != nullptr && (madeHelp = SysAllocString(found->help)) == nullptr) {
      SysFreeString(madeName);
      return E_OUTOFMEMORY;
    }
    if (name != nullptr) *name = madeName;
    if (docString != nullptr) *docString = madeHelp;
    return S_OK;
  }

 private:
  // Private so that the object can end only through Release.
  ~MemberTypeInfo() = default;

  const TypeInfoMember* find(DISPID member) const {
    // self_ carries MEMBERID_NIL, so asking for MEMBERID_NIL returns the interface's own name and
    // help. For any other id, the first member with that id wins.
    if (member == MEMBERID_NIL) return &self_;
    for (const TypeInfoMember& candidate : members_) {
      if (candidate.id == member) return &candidate;
    }
    return nullptr;
  }

  TypeInfoMember self_;
  std::vector<TypeInfoMember> members_;
  std::atomic<ULONG> references_{0};
};

}  // namespace

HRESULT CreateTypeInfo(std::u16string name, std::u16string help, std::vector<TypeInfoMember> members,
                       ITypeInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  auto* made = new (std::nothrow) MemberTypeInfo(std::move(name), std::move(help), std::move(members));
  if (made == nullptr) return E_OUTOFMEMORY;
  // The count starts at 0, so this AddRef gives the caller its one reference.
  made->AddRef();
  *out = made;
  return S_OK;
}

}  // namespace win
