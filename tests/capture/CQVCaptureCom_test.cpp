// The scriptable class as a script host reaches it: through the module's
// class object, by dispatch ids, with reference counts and aggregation.

#include <dlfcn.h>

#include "modules/capture/CQVCapture.h"
#include "platform/win/Registry.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/PageSite.h"

namespace snapdeck::testing {
namespace {

using namespace win;

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using PlainFn = HRESULT (*)();

// Every test loads the built module file afresh with dlopen, so the class object and the unload
// count are reached only through its exports; RTLD_LOCAL keeps its symbols from being bound to
// other code in the test process.
class ComModuleTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    // RTLD_NOW resolves every symbol at load time, so a module with an unresolved dependency fails
    // here, and the assertion shows dlerror's text instead of a test failing later.
    module_ = ::dlopen(QV_DIST_DIR "/" QV_SNAPDECK_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module_) << ::dlerror();
  }
  void TearDown() override {
    // Closes only what SetUp opened; a failed load leaves module_ null and skips the dlclose.
    if (module_) ::dlclose(module_);
    CaptureTest::TearDown();
  }
  template <typename Fn>
  Fn get(const char* name) const {
    // dlsym gives null for a name the module does not export, so every caller asserts on the
    // result before calling it.
    return reinterpret_cast<Fn>(::dlsym(module_, name));
  }
  void* module_ = nullptr;
};

// Resolves the name to a dispatch id and invokes it as a method or a property get. The caller owns
// the returned VARIANT and must clear any BSTR in it. Arguments go in the reverse of the member's
// order, as dispatch expects.
VARIANT call(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {}) {
  DISPID id = 0;
  const char16_t* names[] = {name};
  // On a failed lookup id stays 0, so the Invoke below still runs, on id 0.
  EXPECT_EQ(object->GetIDsOfNames(IID{}, names, 1, 0, &id), S_OK) << "no member";
  DISPPARAMS params;
  params.rgvarg = args.data();
  params.cArgs = static_cast<UINT>(args.size());
  VARIANT result;
  EXPECT_EQ(object->Invoke(id, IID{}, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr),
            S_OK);
  return result;
}

TEST_F(ComModuleTest, ClassObjectMakesScriptableObjectsAndTheModuleCountsThem) {
  const auto getClassObject = get<GetClassObjectFn>("DllGetClassObject");
  const auto canUnloadNow = get<PlainFn>("DllCanUnloadNow");
  ASSERT_TRUE(getClassObject && canUnloadNow);
  void* unknown = nullptr;
  // A class id other than CLSID_QVCapture is refused; IID_IDispatch stands in here only as some
  // other GUID.
  EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, &unknown), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(getClassObject(CLSID_QVCapture, IID_IClassFactory, &unknown), S_OK);
  auto* factory = static_cast<IClassFactory*>(unknown);
  void* made = nullptr;
  // The factory hands out only interfaces the object itself has, and IClassFactory is not one of
  // them.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &made), E_NOINTERFACE);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &made), S_OK);
  auto* object = static_cast<IDispatch*>(made);
  factory->Release();  // a held class object keeps the module too
  // With the factory gone, the one live object is what still makes the module refuse to unload.
  EXPECT_EQ(canUnloadNow(), S_FALSE);

  // The all-lower-case spelling resolves as well as "SupportClipboard" does in the next test, so
  // name lookup ignores case.
  VARIANT support = call(object, u"supportclipboard");
  EXPECT_EQ(support.vt, VT_I4);
  EXPECT_EQ(support.lVal, 1);
  // Before any capture the path is an empty BSTR, not a null one, so SysStringLen gives 0.
  VARIANT path = call(object, u"OutputFilePath");
  EXPECT_EQ(path.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(path.bstrVal), 0u);
  VariantClear(&path);
  VARIANT size;
  size.vt = VT_I4;
  size.lVal = 0;
  VARIANT name;
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(u"/nowhere/missing.jpg");
  // The file name is the first parameter and the VT_I4 is the second; a missing file counts as 0
  // bytes.
  VARIANT bytes = call(object, u"getFileSize", {size, name});  // last argument first
  EXPECT_EQ(bytes.lVal, 0);
  // Only the BSTR argument owns memory; size and the VT_I4 result need no clearing.
  VariantClear(&name);

  // Made outside a page, the object is safe for no script.
  void* safety = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IObjectSafety, &safety), S_OK);
  // The 7s are overwritten, so the check below shows that even the failing call leaves both option
  // sets at zero.
  DWORD supported = 7, enabled = 7;
  EXPECT_EQ(static_cast<IObjectSafety*>(safety)->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), E_FAIL);
  EXPECT_EQ(supported | enabled, 0u);
  static_cast<IObjectSafety*>(safety)->Release();
  // Release returning 0 shows the test held the last reference; after it, nothing keeps the module
  // loaded and DllCanUnloadNow agrees.
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// The object hands out the clipboard's picture with no user action and
// tells the size of any file: only pages of the sites the plug-in's
// registration allows may script it, and it serves them.
TEST_F(ComModuleTest, SafeForScriptingOnlyOnPagesOfTheAllowedSites) {
  const auto getClassObject = get<GetClassObjectFn>("DllGetClassObject");
  ASSERT_TRUE(getClassObject);
  void* made = nullptr;
  ASSERT_EQ(getClassObject(CLSID_QVCapture, IID_IClassFactory, &made), S_OK);
  auto* factory = static_cast<IClassFactory*>(made);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &made), S_OK);
  factory->Release();
  auto* object = static_cast<IDispatch*>(made);
  void* safety = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IObjectSafety, &safety), S_OK);
  void* withSite = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IObjectWithSite, &withSite), S_OK);

  // The helper gets the safety and site interfaces, the IQVCapture id, and a lambda that scripts a
  // member through dispatch. The lambda holds the raw pointer, which stays valid until the Release
  // below.
  qvtest::checkSafeOnlyOnAllowedSites(static_cast<IObjectSafety*>(safety), static_cast<IObjectWithSite*>(withSite),
                                      IID_IQVCapture, [object] {
                                        const VARIANT support = call(object, u"SupportClipboard");
                                        EXPECT_EQ(support.lVal, 1);
                                      });
  static_cast<IObjectSafety*>(safety)->Release();
  static_cast<IObjectWithSite*>(withSite)->Release();
  EXPECT_EQ(object->Release(), 0u);
  // Clears the registry after the site checks, so the next test starts without their keys.
  Registry::clear();
}

// The type library's texts, as an object browser reads them from the
// object's type information.
TEST_F(ComModuleTest, TypeInformationGivesTheHelpStringOfEveryMember) {
  void* made = nullptr;
  // The object is made directly, without going through the module's class object.
  ASSERT_EQ(CreateQVCapture(nullptr, IID_IDispatch, &made), S_OK);
  auto* object = static_cast<IDispatch*>(made);
  UINT count = 0;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  // The object has exactly one type information, so index 1 is out of range.
  EXPECT_EQ(object->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  ASSERT_EQ(object->GetTypeInfo(0, 0, &info), S_OK);
  // Copies both texts and frees the BSTRs. A failed lookup gives an empty pair, so an absent
  // member shows up as a mismatch.
  auto documentation = [info](DISPID id) {
    BSTR name = nullptr, help = nullptr;
    if (info->GetDocumentation(id, &name, &help, nullptr, nullptr) != S_OK) return std::pair<std::u16string, std::u16string>{};
    std::pair<std::u16string, std::u16string> texts{std::u16string(name, SysStringLen(name)),
                                                    std::u16string(help, SysStringLen(help))};
    SysFreeString(name);
    SysFreeString(help);
    return texts;
  };
  // MEMBERID_NIL asks for the interface's own texts; the members follow as ids 1 through 8.
  const std::pair<DISPID, std::pair<std::u16string, std::u16string>> expected[] = {
      {MEMBERID_NIL, {u"IQVCapture", u"IQVCapture Interface"}},
      {1, {u"getCapFile", u"method getCapFile"}},
      {2, {u"getFileSize", u"method getFileSize"}},
      {3, {u"goCapture", u"method goCapture"}},
      {4, {u"ContentType", u"property ContentType"}},
      {5, {u"Content", u"property Content"}},
      {6, {u"OutputFilePath", u"property OutputFilePath"}},
      {7, {u"getClipboard", u"method getClipboard"}},
      {8, {u"SupportClipboard", u"check support clipboard"}},
  };
  for (const auto& [id, texts] : expected) {
    SCOPED_TRACE(id);
    EXPECT_EQ(documentation(id), texts);
  }
  BSTR name = nullptr;
  // Id 9, one past the last member, is not found.
  EXPECT_EQ(info->GetDocumentation(9, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  // Returning 0 shows GetTypeInfo gave out the only reference.
  EXPECT_EQ(info->Release(), 0u);
  object->Release();
}

// An outer object that holds the capture object's own IUnknown.
struct Outer : IUnknown {
  // The inner object's non-delegating IUnknown; each request except IID_IUnknown is forwarded to
  // it.
  IUnknown* inner = nullptr;
  // Starts at 1 for the stack object. Release only counts down and never deletes anything.
  int references = 1;
  HRESULT QueryInterface(const IID& iid, void** object) override {
    // Only the outer object answers for IID_IUnknown, which keeps one identity for the aggregate.
    if (iid == IID_IUnknown) {
      *object = this;
      ++references;
      return S_OK;
    }
    return inner->QueryInterface(iid, object);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  virtual ~Outer() = default;
};

TEST_F(ComModuleTest, AggregatedObjectAnswersForItsOuterObject) {
  Outer outer;
  void* inner = nullptr;
  // When aggregated, only the inner IUnknown may be asked for; any other interface gives
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(CreateQVCapture(&outer, IID_IDispatch, &inner), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CreateQVCapture(&outer, IID_IUnknown, &inner), S_OK);
  outer.inner = static_cast<IUnknown*>(inner);
  void* dispatch = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IDispatch, &dispatch), S_OK);
  auto* object = static_cast<IDispatch*>(dispatch);
  const int before = outer.references;
  object->AddRef();
  EXPECT_EQ(outer.references, before + 1);  // counted on the outer object
  object->Release();
  void* back = nullptr;
  // Asking the inner dispatch interface for IUnknown delegates to Outer, so the pointer returned
  // is the outer object's.
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, &back), S_OK);
  EXPECT_EQ(back, static_cast<void*>(static_cast<IUnknown*>(&outer)));
  // Drops the dispatch reference taken at the outer QueryInterface.
  object->Release();
  // The inner object's own count, kept apart from the outer one, reaches zero here.
  EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(ComModuleTest, SelfRegistrationWritesAndRemovesTheClass) {
  const auto registerServer = get<PlainFn>("DllRegisterServer");
  const auto unregisterServer = get<PlainFn>("DllUnregisterServer");
  ASSERT_TRUE(registerServer && unregisterServer);
  ASSERT_EQ(registerServer(), S_OK);
  // guidText gives the CLSID in the form used in a registry key name.
  const std::u16string clsid = u"Software\\Classes\\CLSID\\" + guidText(CLSID_QVCapture);
  const auto server = Registry::getString(HKEY_LOCAL_MACHINE, clsid + u"\\InprocServer32", u"");
  ASSERT_TRUE(server);
  // The server key's default value is the loaded module's own path, a shared object file.
  EXPECT_TRUE(server->ends_with(u".so"));
  EXPECT_EQ(unregisterServer(), S_OK);
  // Unregistering removes the whole CLSID key, not just its values.
  EXPECT_FALSE(Registry::keyExists(HKEY_LOCAL_MACHINE, clsid));
}

}  // namespace
}  // namespace snapdeck::testing
