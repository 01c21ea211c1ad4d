// The video module's COM class as a script host meets it: Filmtrap.so
// loaded with dlopen, the class made by its class factory and reached by
// dispatch id, the server registered and removed again.

#include "modules/recorders/video/CTFilmtrap.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/Registry.h"
#include "tests/support/PageSite.h"
#include "tests/recorders/video/VideoTestSupport.h"

using namespace win;

namespace {

// Opens the module with RTLD_NOW so any unresolved symbol fails at load time instead of at first
// call; RTLD_LOCAL keeps its symbols out of the global namespace.
class FilmtrapCom : public qvtest::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    module_ = ::dlopen(QV_DIST_DIR "/" QV_FILMTRAP_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << ::dlerror();
  }
  void TearDown() override {
    // The check lets TearDown run after a failed SetUp, which leaves module_ null.
    if (module_ != nullptr) ::dlclose(module_);
    VideoTest::TearDown();
  }
  template <class F>
  F get(const char* name) {
    // A missing export is reported by name but still returned as null, so callers assert on it
    // before calling.
    auto* found = reinterpret_cast<F>(::dlsym(module_, name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  void* module_ = nullptr;
};

// Integer arguments in declared order; the host lays them out last first.
HRESULT invoke(IDispatch* object, DISPID id, std::uint16_t kind, std::vector<LONG> arguments, VARIANT* result) {
  std::vector<VARIANT> values(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // DISPPARAMS holds arguments last first, so declared {1, 7} is laid out as values[0] = 7 and
    // values[1] = 1.
    values[arguments.size() - 1 - i].vt = VT_I4;
    values[arguments.size() - 1 - i].lVal = arguments[i];
  }
  // No named arguments: the named-argument array is null and its count 0.
  DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
  return object->Invoke(id, IID{}, 0, kind, &params, result, nullptr, nullptr);
}

std::u16string text(IDispatch* object, DISPID id) {
  VARIANT result;
  EXPECT_EQ(invoke(object, id, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  // The constructor is given no null pointer; SysStringLen reports 0 for a null BSTR, so a null
  // result becomes an empty string.
  std::u16string value(result.bstrVal ? result.bstrVal : u"", SysStringLen(result.bstrVal));
  // Frees the BSTR the call returned, once its text has been copied.
  VariantClear(&result);
  return value;
}

TEST_F(FilmtrapCom, ClassObjectMakesAnObjectThatAnswersByDispatchId) {
  const auto getClassObject = get<HRESULT (*)(const CLSID&, const IID&, void**)>("DllGetClassObject");
  const auto canUnloadNow = get<HRESULT (*)()>("DllCanUnloadNow");
  ASSERT_TRUE(getClassObject && canUnloadNow);
  void* unused = nullptr;
  // A CLSID the factory does not serve is refused with CLASS_E_CLASSNOTAVAILABLE, here using an
  // interface id in its place.
  EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, &unused), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_TFilmtrap, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IDispatch* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  factory->Release();
  // While the object is alive the module must not be unloaded, so S_FALSE is expected.
  EXPECT_EQ(canUnloadNow(), S_FALSE);

  const char16_t* name = u"compresswithmethodselect";
  DISPID id = 0;
  // The all-lowercase name still resolves, to id 17, so name lookup ignores case.
  EXPECT_EQ(object->GetIDsOfNames(IID{}, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(text(object, 10), u"video/x-msvideo");
  VARIANT state;
  ASSERT_EQ(invoke(object, 2, DISPATCH_PROPERTYGET, {}, &state), S_OK);
  EXPECT_EQ(state.vt, VT_I4);
  EXPECT_EQ(state.lVal, 0);
  // Two arguments, laid out in reverse by invoke, reach the method that records "Invalid
  // CapSize,7" as its last error.
  EXPECT_EQ(invoke(object, 1, DISPATCH_METHOD, {1, 7}, nullptr), S_OK);
  EXPECT_EQ(text(object, 8), u"Invalid CapSize,7");
  // The same id with one argument too few is refused outright instead of being run with a default.
  EXPECT_EQ(invoke(object, 1, DISPATCH_METHOD, {1}, nullptr), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(invoke(object, 18, DISPATCH_METHOD, {}, nullptr), DISP_E_MEMBERNOTFOUND);

  // The one object must answer for each interface; every reference taken is released at once to
  // keep the count balanced.
  for (const IID& iid : {IID_IObjectSafety, IID_IObjectWithSite, IID_ITFilmtrap}) {
    IUnknown* part = nullptr;
    ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK);
    part->Release();
  }
  // Release answering 0 shows this was the last reference, after which the module reports it may
  // unload.
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// The preview window shows, but the object still hands out what the camera
// and microphone recorded: only pages of the allowed sites may script it.
TEST_F(FilmtrapCom, SafeForScriptingOnlyOnPagesOfTheAllowedSites) {
  const auto getClassObject = get<HRESULT (*)(const CLSID&, const IID&, void**)>("DllGetClassObject");
  ASSERT_TRUE(getClassObject);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_TFilmtrap, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IObjectSafety* safety = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
  factory->Release();
  IObjectWithSite* withSite = nullptr;
  ASSERT_EQ(safety->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);

  // Each case starts from an empty registry so an allowed site from one case cannot leak into the
  // next.
  Registry::clear();
  const struct {
    const char* what;
    bool listed;
    const char16_t* page;
    bool safe;
  } cases[] = {
      {"a page of the listed site", true, u"https://video.example.org/compose", true},
      {"another site", true, u"https://example.com/", false},
      {"nothing listed", false, u"https://video.example.org/compose", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Registry::clear();
    if (c.listed) {
      // Allows "example.org" under HKEY_LOCAL_MACHINE; the first case shows a page on a subdomain
      // of it is accepted, while "example.com" is not.
      ASSERT_TRUE(qvtest::allowSite(HKEY_LOCAL_MACHINE, u"example.org"));
    }
    qvtest::PageSite site(std::u16string(c.page));
    ASSERT_EQ(withSite->SetSite(&site), S_OK);
    // Both are preset nonzero so the checks see what the call writes: the untrusted-caller flag
    // when safe, 0 when not.
    DWORD supported = 7, enabled = 7;
    // The answer depends on the page of the site set just before, read when the call is made.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_ITFilmtrap, &supported, &enabled), c.safe ? S_OK : E_FAIL);
    EXPECT_EQ(supported, c.safe ? INTERFACESAFE_FOR_UNTRUSTED_CALLER : 0u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_ITFilmtrap, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              c.safe ? S_OK : E_FAIL);
    // The site object is local to this loop body, so the object is cleared of it before the site
    // goes out of scope.
    ASSERT_EQ(withSite->SetSite(nullptr), S_OK);
  }
  withSite->Release();
  EXPECT_EQ(safety->Release(), 0u);
  // Leaves the registry empty for tests that follow.
  Registry::clear();
}

TEST_F(FilmtrapCom, SelfRegistrationWritesAndRemovesTheClass) {
  const auto registerServer = get<HRESULT (*)()>("DllRegisterServer");
  const auto unregisterServer = get<HRESULT (*)()>("DllUnregisterServer");
  ASSERT_TRUE(registerServer && unregisterServer);
  // Registration writes into the platform registry, read back below under HKEY_CLASSES_ROOT.
  ASSERT_EQ(registerServer(), S_OK);
  // Keys are built from the GUIDs' text form, the same form the registration writes into its
  // values.
  const std::u16string clsid = u"CLSID\\" + guidText(CLSID_TFilmtrap);
  const std::u16string lib = u"TypeLib\\" + guidText(LIBID_FILMTRAPLib) + u"\\1.0";
  const std::u16string interface = u"Interface\\" + guidText(IID_ITFilmtrap);
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"Filmtrap.TFilmtrap.1", u""), u"TFilmtrap Class");
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"Filmtrap.TFilmtrap\\CurVer", u""), u"Filmtrap.TFilmtrap.1");
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"Filmtrap.TFilmtrap\\CLSID", u""), guidText(CLSID_TFilmtrap));
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, clsid, u""), u"TFilmtrap Class");
  const auto server = Registry::getString(HKEY_CLASSES_ROOT, clsid + u"\\InprocServer32", u"");
  ASSERT_TRUE(server);
  // Only the file name is checked, since the folder part depends on where the module was loaded
  // from.
  EXPECT_TRUE(server->ends_with(u"/" QV_FILMTRAP_FILE));
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, clsid + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_TRUE(Registry::keyExists(HKEY_CLASSES_ROOT, clsid + u"\\Programmable"));
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, clsid + u"\\TypeLib", u""), guidText(LIBID_FILMTRAPLib));
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, lib, u""), u"Filmtrap 1.0 Type Library");
  EXPECT_TRUE(Registry::keyExists(HKEY_CLASSES_ROOT, interface));

  // Unregistering must remove each key written above, including the version-independent name and
  // its CurVer link.
  EXPECT_EQ(unregisterServer(), S_OK);
  for (const std::u16string& key :
       {std::u16string(u"Filmtrap.TFilmtrap.1"), std::u16string(u"Filmtrap.TFilmtrap"), clsid, lib, interface}) {
    EXPECT_FALSE(Registry::keyExists(HKEY_CLASSES_ROOT, key));
  }
}

}  // namespace
