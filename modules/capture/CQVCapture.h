#pragma once
// The module's scriptable class (coclass "QVCapture Class", interface
// IQVCapture): the members of the dual interface in dispatch order, over
// one request record that lives as long as the object.  Every member
// answers S_OK; failures show only in the values given back.

#include <atomic>
#include <string>
#include <string_view>

#include "modules/capture/CQVCaptureImp.h"
#include "platform/com/Com.h"
#include "platform/win/WinTypes.h"

namespace snapdeck {

// The object is reference counted; made by CreateQVCapture (or the class
// factory), it deletes itself at its last Release.  Inside an aggregate
// its interfaces answer for the outer object.
class CQVCapture : public win::IDispatch, public win::IObjectSafety {
 public:
  CQVCapture() = default;  // a plain object, for direct use in code
  virtual ~CQVCapture() = default;

  // IUnknown (delegating to the outer object inside an aggregate).
  win::HRESULT QueryInterface(const win::IID& iid, void** object) override;
  win::ULONG AddRef() override;
  win::ULONG Release() override;
  // IDispatch over dispatch ids 1 to 8; no type information.
  win::HRESULT GetTypeInfoCount(win::UINT* count) override;
  win::HRESULT GetIDsOfNames(const win::IID& iid, const char16_t* const* names, win::UINT count, win::LCID locale,
                             win::DISPID* ids) override;
  win::HRESULT Invoke(win::DISPID member, const win::IID& iid, win::LCID locale, std::uint16_t flags,
                      win::DISPPARAMS* params, win::VARIANT* result, void* exception,
                      win::UINT* argumentError) override;
  // IObjectSafety: safe for untrusted callers (scripting).
  win::HRESULT GetInterfaceSafetyOptions(const win::IID& iid, win::DWORD* supported, win::DWORD* enabled) override;
  win::HRESULT SetInterfaceSafetyOptions(const win::IID& iid, win::DWORD mask, win::DWORD enabled) override;

  win::HRESULT getCapFile(std::u16string* strFileName) const;                                  // 1
  win::HRESULT getFileSize(std::u16string_view strFileName, int boWithBase64, int* nFileSize) const;  // 2
  win::HRESULT goCapture(int* boCapOK);                                                         // 3
  win::HRESULT get_ContentType(std::u16string* pVal) const;                                     // 4
  win::HRESULT get_Content(std::u16string* pVal) const;                                         // 5
  win::HRESULT get_OutputFilePath(std::u16string* pVal) const;                                  // 6
  win::HRESULT getClipboard(int* boCapOK);                                                      // 7
  win::HRESULT get_SupportClipboard(int* boSupport) const;                                      // 8

  CQVCaptureImp& record() { return record_; }

 private:
  friend win::HRESULT CreateQVCapture(win::IUnknown* outer, const win::IID& iid, void** object);
  // The object's own IUnknown: the one an aggregating outer object holds.
  struct Inner : win::IUnknown {
    CQVCapture* self = nullptr;
    win::HRESULT QueryInterface(const win::IID& iid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;
    virtual ~Inner() = default;
  };

  CQVCaptureImp record_;
  std::atomic<win::ULONG> references_{0};
  win::IUnknown* outer_ = nullptr;
  Inner inner_;
};

inline constexpr win::CLSID CLSID_QVCapture{0x5D0C4A31, 0x8F2B, 0x4C6E, {0x9A, 0x17, 0x3E, 0x5B, 0x7C, 0x2D, 0x9F, 0x40}};
inline constexpr win::IID IID_IQVCapture{0x5D0C4A33, 0x8F2B, 0x4C6E, {0x9A, 0x17, 0x3E, 0x5B, 0x7C, 0x2D, 0x9F, 0x40}};

// A new object with one reference, given as `iid`; inside an aggregate
// (outer not null) only IUnknown may be asked for.
win::HRESULT CreateQVCapture(win::IUnknown* outer, const win::IID& iid, void** object);
// The class object of CLSID_QVCapture.
win::HRESULT GetQVCaptureClassObject(const win::CLSID& clsid, const win::IID& iid, void** object);
// Live objects and server locks of the module.
win::ComModule& captureModule();

// The whole file in Base64 with a CR LF after every complete 76-character
// line and none after the shorter rest; "" when the file cannot be read
// whole.  Read in blocks, so memory stays at the text's size.
std::string ContentBase64(const std::string& path);

// The registration data of the class, as its registry script writes it.
struct Registration {
  std::u16string progId = u"snapdeck.QVCapture.1";
  std::u16string versionIndependentProgId = u"snapdeck.QVCapture";
  std::u16string description = u"QVCapture Class";
  std::u16string classId = u"{5D0C4A31-8F2B-4C6E-9A17-3E5B7C2D9F40}";
  std::u16string typeLibId = u"{5D0C4A32-8F2B-4C6E-9A17-3E5B7C2D9F40}";
  std::u16string interfaceId = u"{5D0C4A33-8F2B-4C6E-9A17-3E5B7C2D9F40}";
  std::u16string appId = u"{5D0C4A34-8F2B-4C6E-9A17-3E5B7C2D9F40}";
  std::u16string typeLibName = u"SNAPDECKLib";
  std::u16string typeLibDescription = u"snapdeck 1.0 Type Library";
  std::u16string threadingModel = u"Apartment";
};

// Writes the class's keys under HKEY_LOCAL_MACHINE\Software\Classes (the
// module's path as InprocServer32); Unregister removes them.
bool RegisterQVCapture(std::u16string_view modulePath);
bool UnregisterQVCapture();

}  // namespace snapdeck
