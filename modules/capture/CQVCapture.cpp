#include "modules/capture/CQVCapture.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <fstream>

#include <utf8.h>

#include "modules/capture/ImageOutput.h"
#include "platform/win/Registry.h"

namespace snapdeck {
namespace {

using namespace win;

std::u16string wide(const std::string& text) {
  std::u16string out;
  utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

std::string narrow(std::u16string_view text) {
  std::string out;
  utf8::unchecked::utf16to8(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends Base64 of whole three-byte groups, breaking lines at 76.
class LineEncoder {
 public:
  explicit LineEncoder(std::string* out) : out_(out) {}
  void group(const unsigned char* in, std::size_t count) {
    char quad[4];
    const unsigned value = (in[0] << 16) | (count > 1 ? in[1] << 8 : 0) | (count > 2 ? in[2] : 0);
    quad[0] = kAlphabet[(value >> 18) & 63];
    quad[1] = kAlphabet[(value >> 12) & 63];
    quad[2] = count > 1 ? kAlphabet[(value >> 6) & 63] : '=';
    quad[3] = count > 2 ? kAlphabet[value & 63] : '=';
    for (const char c : quad) put(c);
  }
 private:
  void put(char c) {
    out_->push_back(c);
    if (++column_ == 76) {
      out_->append("\r\n");
      column_ = 0;
    }
  }
  std::string* out_;
  int column_ = 0;
};

}  // namespace

std::string ContentBase64(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  const std::streamoff announced = file.tellg();
  if (announced < 0) return {};
  file.seekg(0);
  std::string out;
  LineEncoder encoder(&out);
  std::array<unsigned char, 3 * 21845> block{};
  std::streamoff total = 0;
  std::size_t carried = 0;  // bytes of a group begun in the previous block
  while (file) {
    file.read(reinterpret_cast<char*>(block.data()) + carried, static_cast<std::streamsize>(block.size() - carried));
    const std::size_t got = static_cast<std::size_t>(file.gcount());
    total += static_cast<std::streamoff>(got);
    const std::size_t have = carried + got;
    const std::size_t whole = have - have % 3;
    for (std::size_t i = 0; i < whole; i += 3) encoder.group(block.data() + i, 3);
    carried = have - whole;
    for (std::size_t i = 0; i < carried; ++i) block[i] = block[whole + i];
    if (got == 0) break;
  }
  if (total != announced) return {};
  // A complete last line keeps its CR LF; a shorter rest gets none.
  if (carried) encoder.group(block.data(), carried);
  return out;
}

HRESULT CQVCapture::getCapFile(std::u16string* strFileName) const {
  if (strFileName) *strFileName = wide(record_.outputPath);
  return S_OK;
}

HRESULT CQVCapture::getFileSize(std::u16string_view strFileName, int boWithBase64, int* nFileSize) const {
  if (nFileSize) *nFileSize = GetAllowedFileSize(narrow(strFileName), boWithBase64 == 1);
  return S_OK;
}

HRESULT CQVCapture::goCapture(int* boCapOK) {
  record_.RunCaptureSession(0);
  if (boCapOK) *boCapOK = record_.outputPath.empty() ? 0 : 1;
  return S_OK;
}

HRESULT CQVCapture::get_ContentType(std::u16string* pVal) const {
  if (pVal) *pVal = wide(record_.contentType);
  return S_OK;
}

HRESULT CQVCapture::get_Content(std::u16string* pVal) const {
  if (pVal) *pVal = wide(ContentBase64(record_.outputPath));
  return S_OK;
}

HRESULT CQVCapture::get_OutputFilePath(std::u16string* pVal) const { return getCapFile(pVal); }

HRESULT CQVCapture::getClipboard(int* boCapOK) {
  const bool ok = ImportClipboardImage(record_.outputPath, record_.contentType);
  if (!ok) {
    record_.outputPath.clear();
    record_.contentType.clear();
  }
  if (boCapOK) *boCapOK = ok ? 1 : 0;
  return S_OK;
}

HRESULT CQVCapture::get_SupportClipboard(int* boSupport) const {
  if (boSupport) *boSupport = 1;
  return S_OK;
}

namespace {

constexpr std::u16string_view kClasses = u"Software\\Classes\\";

}  // namespace

bool RegisterQVCapture(std::u16string_view modulePath) {
  const Registration r;
  const std::u16string classes(kClasses);
  const std::u16string clsid = classes + u"CLSID\\" + r.classId;
  bool ok = Registry::setString(HKEY_LOCAL_MACHINE, classes + r.progId, u"", r.description) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.progId + u"\\CLSID", u"", r.classId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId, u"", r.description) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId + u"\\CLSID", u"", r.classId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId + u"\\CurVer", u"", r.progId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid, u"", r.description) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\ProgID", u"", r.progId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\VersionIndependentProgID", u"", r.versionIndependentProgId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\Programmable", u"", u"") &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\InprocServer32", u"", modulePath) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\InprocServer32", u"ThreadingModel", r.threadingModel) &&
            Registry::setString(HKEY_LOCAL_MACHINE, clsid + u"\\TypeLib", u"", r.typeLibId) &&
            Registry::setString(HKEY_LOCAL_MACHINE, classes + u"TypeLib\\" + r.typeLibId + u"\\1.0", u"",
                                r.typeLibDescription);
  return ok;
}

bool UnregisterQVCapture() {
  const Registration r;
  const std::u16string classes(kClasses);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + r.progId);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + r.versionIndependentProgId);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + u"CLSID\\" + r.classId);
  Registry::deleteTree(HKEY_LOCAL_MACHINE, classes + u"TypeLib\\" + r.typeLibId);
  return true;
}

}  // namespace snapdeck

namespace snapdeck {
namespace {

using namespace win;

constexpr std::u16string_view kMembers[] = {u"getCapFile", u"getFileSize", u"goCapture",     u"ContentType",
                                            u"Content",    u"OutputFilePath", u"getClipboard", u"SupportClipboard"};

bool sameName(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return lower(x) == lower(y);
         });
}

void putText(VARIANT* result, const std::u16string& text) {
  if (!result) return;
  VariantClear(result);
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocString(text);
}

void putInt(VARIANT* result, int value) {
  if (!result) return;
  VariantClear(result);
  result->vt = VT_I4;
  result->lVal = value;
}

class ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The class object lives as long as the module.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    return CreateQVCapture(outer, iid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      captureModule().lock();
    } else {
      captureModule().unlock();
    }
    return S_OK;
  }
};

}  // namespace

ComModule& captureModule() {
  static ComModule module;
  return module;
}

HRESULT CQVCapture::Inner::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown) {
    *object = static_cast<IUnknown*>(this);
  } else if (iid == IID_IDispatch || iid == IID_IQVCapture) {
    *object = static_cast<IDispatch*>(self);
  } else if (iid == IID_IObjectSafety) {
    *object = static_cast<IObjectSafety*>(self);
  } else {
    return E_NOINTERFACE;
  }
  static_cast<IUnknown*>(*object)->AddRef();
  return S_OK;
}

ULONG CQVCapture::Inner::AddRef() { return ++self->references_; }

ULONG CQVCapture::Inner::Release() {
  const ULONG left = --self->references_;
  if (left == 0) {
    captureModule().unlock();
    delete self;
  }
  return left;
}

HRESULT CreateQVCapture(IUnknown* outer, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  auto* made = new (std::nothrow) CQVCapture();
  if (!made) return E_OUTOFMEMORY;
  made->outer_ = outer;
  made->inner_.self = made;
  captureModule().lock();
  made->inner_.AddRef();
  const HRESULT result = made->inner_.QueryInterface(iid, object);
  made->inner_.Release();  // the object now lives by the reference just given, or goes
  return result;
}

HRESULT GetQVCaptureClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_QVCapture)) return CLASS_E_CLASSNOTAVAILABLE;
  static ClassFactory factory;
  return factory.QueryInterface(iid, object);
}

HRESULT CQVCapture::QueryInterface(const IID& iid, void** object) {
  return outer_ ? outer_->QueryInterface(iid, object) : inner_.QueryInterface(iid, object);
}

ULONG CQVCapture::AddRef() { return outer_ ? outer_->AddRef() : inner_.AddRef(); }

ULONG CQVCapture::Release() { return outer_ ? outer_->Release() : inner_.Release(); }

HRESULT CQVCapture::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CQVCapture::GetIDsOfNames(const IID&, const char16_t* const* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  HRESULT result = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = -1;
    for (std::size_t m = 0; m < std::size(kMembers) && names[i]; ++m) {
      if (sameName(names[i], kMembers[m])) ids[i] = static_cast<DISPID>(m + 1);
    }
    if (ids[i] == -1) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT CQVCapture::Invoke(DISPID member, const IID&, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result,
                           void*, UINT*) {
  std::u16string text;
  int number = 0;
  bool givesText = true;
  switch (member) {
    case 1: getCapFile(&text); break;
    case 2: {
      if (!params || params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
      // Arguments arrive last first: the Base64 switch, then the name.
      const VARIANT& name = params->rgvarg[1];
      const VARIANT& base64 = params->rgvarg[0];
      if (name.vt != VT_BSTR || (base64.vt != VT_I4 && base64.vt != VT_INT)) return DISP_E_TYPEMISMATCH;
      const std::u16string_view named(name.bstrVal ? name.bstrVal : u"", SysStringLen(name.bstrVal));
      getFileSize(named, base64.lVal, &number);
      givesText = false;
      break;
    }
    case 3: goCapture(&number); givesText = false; break;
    case 4: get_ContentType(&text); break;
    case 5: get_Content(&text); break;
    case 6: get_OutputFilePath(&text); break;
    case 7: getClipboard(&number); givesText = false; break;
    case 8: get_SupportClipboard(&number); givesText = false; break;
    default: return DISP_E_MEMBERNOTFOUND;
  }
  if (givesText) {
    putText(result, text);
  } else {
    putInt(result, number);
  }
  return S_OK;
}

HRESULT CQVCapture::GetInterfaceSafetyOptions(const IID&, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
  *enabled = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
  return S_OK;
}

HRESULT CQVCapture::SetInterfaceSafetyOptions(const IID&, DWORD mask, DWORD enabled) {
  // Only the one promise this object makes can be asked for.
  return (mask & ~INTERFACESAFE_FOR_UNTRUSTED_CALLER) || (enabled & ~INTERFACESAFE_FOR_UNTRUSTED_CALLER) ? E_FAIL
                                                                                                           : S_OK;
}

}  // namespace snapdeck
