// The sound module's COM class as a container meets it: through the
// module's class factory, by dispatch id, loaded with dlopen.

#include "modules/recorders/sound/CSoundRec.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/win/Registry.h"
#include "tests/support/PageSite.h"
#include "tests/recorders/sound/SoundTestSupport.h"

using namespace win;
using tonetrap::CLSID_SoundRec;
using tonetrap::IID_ISoundRec;

namespace {

// A counted outer object for aggregation and a site for IObjectWithSite.
struct CountingUnknown final : IUnknown {
  // Refuses every interface. The tests use this object only for its reference count, which starts
  // at 1 for the instance on the test's stack.
  HRESULT QueryInterface(const IID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  // The count never frees the object, because it lives on the stack. The tests read the count to
  // see how many references the aggregated inner object holds on it.
  ULONG Release() override { return --references; }
  ULONG references = 1;
};

class SoundRecCom : public qvtest::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than in the
    // middle of a test. RTLD_LOCAL keeps the module's symbols out of the global namespace.
    module_ = ::dlopen(QV_DIST_DIR "/" QV_TONETRAP_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << ::dlerror();
    getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(::dlsym(module_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<decltype(canUnloadNow_)>(::dlsym(module_, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
    IClassFactory* factory = nullptr;
    // The factory is taken by CLSID, and the instance is made with no outer object and asked for
    // IDispatch, the interface a script uses.
    ASSERT_EQ(getClassObject_(CLSID_SoundRec, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object_)), S_OK);
    // Only the instance is kept. The factory's reference goes at once, so it cannot keep the
    // module in use at TearDown.
    factory->Release();
  }
  void TearDown() override {
    // The object is released before DllCanUnloadNow is asked and before dlclose, because its code
    // lives in the module. The S_OK check fails if a test kept any object or factory.
    if (object_ != nullptr) object_->Release();
    if (canUnloadNow_ != nullptr) {
      EXPECT_EQ(canUnloadNow_(), S_OK);
    }
    if (module_ != nullptr) ::dlclose(module_);
    SoundTest::TearDown();
  }

  DISPID id(const char16_t* name) {
    DISPID found = -1;
    // On a failed lookup the expectation fails and -1 comes back, which Invoke then rejects.
    EXPECT_EQ(object_->GetIDsOfNames(IID{}, &name, 1, 0, &found), S_OK) << base::wideToUtf8(name);
    return found;
  }

  // Invokes by name with integer arguments; the result's text or number.
  HRESULT invoke(const char16_t* name, std::uint16_t kind, std::vector<LONG> arguments = {},
                 VARIANT* result = nullptr) {
    std::vector<VARIANT> values(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      // IDispatch takes positional arguments last first. For {0, 10}, values[0] holds 10 and
      // values[1] holds 0.
      values[arguments.size() - 1 - i].vt = VT_I4;  // last argument first
      values[arguments.size() - 1 - i].lVal = arguments[i];
    }
    // No named arguments are passed, only the positional ones.
    DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    return object_->Invoke(id(name), IID{}, 0, kind, &params, result, nullptr, nullptr);
  }
  std::u16string text(const char16_t* name, std::vector<LONG> arguments = {}, bool* isNull = nullptr) {
    VARIANT result;
    EXPECT_EQ(invoke(name, DISPATCH_PROPERTYGET, std::move(arguments), &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    // A null BSTR reads as empty text of length zero. isNull tells the caller whether the string
    // was null or only empty, as the waveInDevName check needs.
    if (isNull != nullptr) *isNull = result.bstrVal == nullptr;
    std::u16string value(result.bstrVal ? result.bstrVal : u"", SysStringLen(result.bstrVal));
    // VariantClear frees the BSTR the call returned.
    VariantClear(&result);
    return value;
  }
  LONG number(const char16_t* name) {
    VARIANT result;
    EXPECT_EQ(invoke(name, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    return result.lVal;
  }

  void* module_ = nullptr;
  HRESULT (*getClassObject_)(const CLSID&, const IID&, void**) = nullptr;
  HRESULT (*canUnloadNow_)() = nullptr;
  IDispatch* object_ = nullptr;
};

}  // namespace

TEST_F(SoundRecCom, MembersHaveTheirDispatchIdsInOrder) {
  const char16_t* names[] = {u"State",  u"Content", u"ContentType",     u"GetLastError",  u"Pause",
                             u"CloseAll", u"OutputFilePath", u"Stop", u"Record", u"Init",
                             u"WaveInDeviceNum", u"waveInDevName", u"Init2"};
  // The ids run from 1 to 13 in the order listed.
  for (DISPID expected = 1; const char16_t* name : names) EXPECT_EQ(id(name), expected++);
  // The name lookup ignores case: "contenttype" finds id 3.
  EXPECT_EQ(id(u"contenttype"), 3);
  const char16_t* unknown = u"Compress";
  DISPID none = 0;
  EXPECT_EQ(object_->GetIDsOfNames(IID{}, &unknown, 1, 0, &none), DISP_E_UNKNOWNNAME);
  // Init2 takes three arguments, so a call with two is refused with DISP_E_BADPARAMCOUNT.
  EXPECT_EQ(invoke(u"Init2", DISPATCH_METHOD, {0, 10}), DISP_E_BADPARAMCOUNT);
}

TEST_F(SoundRecCom, WhatItSaysBeforeAnyRecording) {
  EXPECT_EQ(text(u"ContentType"), u"audio/wav");
  EXPECT_EQ(number(u"State"), 0);
  EXPECT_EQ(text(u"Content"), u"");
  EXPECT_EQ(text(u"OutputFilePath"), u"");
  // Record before Init returns S_FALSE rather than a failing HRESULT, and the reason is read
  // through GetLastError.
  EXPECT_EQ(invoke(u"Record", DISPATCH_METHOD), S_FALSE);
  EXPECT_EQ(invoke(u"Init", DISPATCH_METHOD, {5, 10}), S_FALSE);
  EXPECT_EQ(text(u"GetLastError"), u"TTonetrap::Init Invalid EncodeType,5");
  EXPECT_EQ(number(u"WaveInDeviceNum"), 1);
  EXPECT_EQ(text(u"waveInDevName", {-1}), media::WaveInDevices::mapperName());
  bool isNull = false;
  // An unknown device index gives an empty string that is still a real BSTR, not a null one.
  EXPECT_EQ(text(u"waveInDevName", {7}, &isNull), u"");
  EXPECT_FALSE(isNull);
  EXPECT_EQ(invoke(u"CloseAll", DISPATCH_METHOD), S_OK);
}

TEST_F(SoundRecCom, ARecordingsContentIsTheWavFileInBase64) {
  ASSERT_EQ(invoke(u"Init2", DISPATCH_METHOD, {0, 100, 0}), S_OK);
  ASSERT_EQ(invoke(u"Record", DISPATCH_METHOD), S_OK);
  // Under the fixture's Manual pacing, nothing is recorded until deliver hands over a buffer.
  ASSERT_TRUE(media::WaveInDevices::deliver(1));
  ASSERT_EQ(invoke(u"Stop", DISPATCH_METHOD), S_OK);
  // The worker thread sets the finished state after Stop, so the test polls for it within
  // eventually's bound.
  ASSERT_TRUE(qvtest::eventually([&] { return number(u"State") == 4; }));
  // Pause is refused with S_FALSE once the take has finished.
  EXPECT_EQ(invoke(u"Pause", DISPATCH_METHOD), S_FALSE);

  const std::string path = base::wideToUtf8(text(u"OutputFilePath"));
  // The first take of a fresh object ends in "1.wav".
  ASSERT_EQ(path.substr(path.size() - 5), "1.wav");
  const std::u16string content = text(u"Content");
  // Base64 text is ASCII, so narrowing each char16_t to a char keeps it whole.
  const std::string encoded(content.begin(), content.end());
  // Python checks that every CRLF-separated line but the last is 76 characters long, then decodes
  // the joined text and prints it as lowercase hex.
  const auto decoded = qvtest::commandOutput(
      "/usr/bin/python3 -c \"import base64,sys; t=sys.argv[1]; "
      "assert all(len(l)==76 for l in t.split('\\r\\n')[:-1]); "
      "sys.stdout.write(base64.b64decode(t.replace('\\r\\n','')).hex())\" '" + encoded + "'");
  ASSERT_TRUE(decoded);
  std::string hex;
  // The file's bytes are written in the same lowercase hex that Python's hex() gives, so the two
  // strings match only when the decoded Content equals the file byte for byte.
  for (const unsigned char byte : qvtest::readFile(path)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  EXPECT_EQ(*decoded, hex);
}

// The object records without a window and hands out what it recorded, so
// only pages of the sites the plug-in's registration allows may script it.
TEST_F(SoundRecCom, SafeForScriptingOnlyOnPagesOfTheAllowedSites) {
  IObjectSafety* safety = nullptr;
  ASSERT_EQ(object_->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
  IObjectWithSite* withSite = nullptr;
  ASSERT_EQ(object_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
  qvtest::checkSafeOnlyOnAllowedSites(safety, withSite, IID_IDispatch, [] {});
  // The safety interface is done with, but withSite is kept for the site check that follows.
  safety->Release();

  // The site is kept until the object goes.
  qvtest::PageSite site(u"https://vantorix.com/");
  EXPECT_EQ(withSite->SetSite(&site), S_OK);
  // SetSite adds a reference to the site, which takes it from the test's own 1 to 2.
  EXPECT_EQ(site.references, 2u);
  withSite->Release();
  // Releasing the object's last reference drops its hold on the site, which brings the count back
  // to 1.
  object_->Release();
  // Set to null so that TearDown does not release the object a second time.
  object_ = nullptr;
  EXPECT_EQ(site.references, 1u);
  Registry::clear();
}

TEST_F(SoundRecCom, AggregatedItsInterfacesAnswerForTheOuterObject) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject_(CLSID_SoundRec, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  CountingUnknown outer;
  void* refused = nullptr;
  // An aggregated object may only be asked for IUnknown, so asking for IDispatch gives
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &refused), CLASS_E_NOAGGREGATION);
  IUnknown* inner = nullptr;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  factory->Release();
  // The live inner object keeps the module in use, so DllCanUnloadNow answers S_FALSE.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  tonetrap::ISoundRec* sound = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_ISoundRec, reinterpret_cast<void**>(&sound)), S_OK);
  // An interface taken from the inner object counts on the outer one, which takes it from 1 to 2.
  // Releasing that interface takes it back to 1.
  EXPECT_EQ(outer.references, 2u);
  BSTR type = nullptr;
  EXPECT_EQ(sound->get_ContentType(&type), S_OK);
  EXPECT_EQ(std::u16string(type), u"audio/wav");
  SysFreeString(type);
  sound->Release();
  EXPECT_EQ(outer.references, 1u);
  // The inner IUnknown keeps a count of its own and is released last.
  inner->Release();
}

TEST_F(SoundRecCom, RegistrationWritesTheClassAndItsTypeLibrary) {
  auto registerServer = reinterpret_cast<HRESULT (*)()>(::dlsym(module_, "DllRegisterServer"));
  auto unregisterServer = reinterpret_cast<HRESULT (*)()>(::dlsym(module_, "DllUnregisterServer"));
  ASSERT_TRUE(registerServer && unregisterServer);
  // The registry is cleared first, so every value read below comes from registerServer.
  Registry::clear();
  ASSERT_EQ(registerServer(), S_OK);
  const std::u16string clsid = u"CLSID\\" + guidText(CLSID_SoundRec);
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"Tonetrap.SoundRec.1", u""), u"SoundRec Class");
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"Tonetrap.SoundRec\\CurVer", u""), u"Tonetrap.SoundRec.1");
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"Tonetrap.SoundRec\\CLSID", u""), guidText(CLSID_SoundRec));
  // The class registers the Apartment threading model.
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, clsid + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  const auto server = Registry::getString(HKEY_CLASSES_ROOT, clsid + u"\\InprocServer32", u"");
  ASSERT_TRUE(server);
  // The server path ends in the module's own file name.
  EXPECT_TRUE(server->ends_with(u"/" QV_TONETRAP_FILE));
  EXPECT_TRUE(Registry::keyExists(HKEY_CLASSES_ROOT, clsid + u"\\Programmable"));
  const std::u16string lib = u"TypeLib\\" + guidText(tonetrap::LIBID_TONETRAPLib) + u"\\1.0";
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, lib, u""), u"Tonetrap 1.0 Type Library");
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"Interface\\" + guidText(IID_ISoundRec), u""), u"ISoundRec");
  ASSERT_EQ(unregisterServer(), S_OK);
  // After unregistering, none of the keys is left: the versioned and plain ProgIDs, the CLSID, the
  // type library and the interface.
  for (const std::u16string& key : {std::u16string(u"Tonetrap.SoundRec.1"), std::u16string(u"Tonetrap.SoundRec"), clsid,
                                    u"TypeLib\\" + guidText(tonetrap::LIBID_TONETRAPLib),
                                    u"Interface\\" + guidText(IID_ISoundRec)}) {
    EXPECT_FALSE(Registry::keyExists(HKEY_CLASSES_ROOT, key)) << base::wideToUtf8(key);
  }
}
