#pragma once
// The module's scriptable class (coclass "QVCapture Class", interface
// IQVCapture): the members of the dual interface in dispatch order, over
// one request record that lives as long as the object.  Every member
// answers S_OK; failures show only in the values given back.  It hands out
// the clipboard's picture without the user doing anything and tells the
// size of any file, so it is safe for scripting only on pages of the sites
// the plug-in's registration allows, as the recorder classes are.

#include <string>
#include <string_view>

#include "modules/capture/CQVCaptureImp.h"
#include <span>

#include "platform/com/ComObject.h"
#include "platform/base/WinTypes.h"

namespace snapdeck {

inline constexpr win::CLSID CLSID_QVCapture{0x5D0C4A31, 0x8F2B, 0x4C6E, {0x9A, 0x17, 0x3E, 0x5B, 0x7C, 0x2D, 0x9F, 0x40}};
inline constexpr win::IID IID_IQVCapture{0x5D0C4A33, 0x8F2B, 0x4C6E, {0x9A, 0x17, 0x3E, 0x5B, 0x7C, 0x2D, 0x9F, 0x40}};
inline constexpr win::GUID LIBID_SNAPDECKLib{0x5D0C4A32, 0x8F2B, 0x4C6E, {0x9A, 0x17, 0x3E, 0x5B, 0x7C, 0x2D, 0x9F, 0x40}};

// Whose allowed sites say where the class may be scripted: the plug-in's
// (its class id comes from the build).
inline constexpr std::u16string_view kAllowedSitesClassId = u"" QV_PLUGIN_CLASS_ID;

// Script hosts reach the members by dispatch id only.
struct IQVCapture : win::IDispatch {
 protected:
  ~IQVCapture() = default;
};

// Made by CreateQVCapture (or the class factory), the object is a
// ComObject<CQVCapture>: counted, deleting itself at its last Release, and
// inside an aggregate its interfaces answer for the outer object.  Made
// directly in code, it belongs to its maker and its IUnknown counts nothing.
class CQVCapture : public win::DispatchImpl<CQVCapture, IQVCapture>,
                   public win::SiteLockedObjectSafetyImpl<CQVCapture, win::INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                          kAllowedSitesClassId>,
                   public win::ObjectWithSiteImpl {
 public:
  CQVCapture() = default;
  virtual ~CQVCapture() = default;

  win::HRESULT QueryInterface(const win::IID& iid, void** object) override;
  win::ULONG AddRef() override { return 1; }
  win::ULONG Release() override { return 1; }

  win::HRESULT getCapFile(std::u16string* strFileName) const;                                  // 1
  win::HRESULT getFileSize(std::u16string_view strFileName, int boWithBase64, int* nFileSize) const;  // 2
  win::HRESULT goCapture(int* boCapOK);                                                         // 3
  win::HRESULT get_ContentType(std::u16string* pVal) const;                                     // 4
  win::HRESULT get_Content(std::u16string* pVal) const;                                         // 5
  win::HRESULT get_OutputFilePath(std::u16string* pVal) const;                                  // 6
  win::HRESULT getClipboard(int* boCapOK);                                                      // 7
  win::HRESULT get_SupportClipboard(int* boSupport) const;                                      // 8

  CQVCaptureImp& record() { return record_; }

  win::IUnknown* CastTo(const win::IID& iid);
  static std::span<const win::DispatchMember<CQVCapture>> DispatchMembers();
  // IQVCapture's name and help string in the type library.
  static const win::ComInterfaceInfo& InterfaceInfo();
  // The module's COM server: its class, type library and registration.
  static win::ComServer& Module();

 private:
  CQVCaptureImp record_;
};

// A new object with one reference, given as `iid`; inside an aggregate
// (outer not null) only IUnknown may be asked for.
win::HRESULT CreateQVCapture(win::IUnknown* outer, const win::IID& iid, void** object);

// The whole file in Base64 with a CR LF after every complete 76-character
// line and none after the shorter rest; "" when the file cannot be read
// whole.  Read in blocks, so memory stays at the text's size.
std::string ContentBase64(const std::string& path);

// Writes the class's keys under HKEY_LOCAL_MACHINE\Software\Classes (the
// module's path as InprocServer32); Unregister removes them.
bool RegisterQVCapture(std::u16string_view modulePath);
bool UnregisterQVCapture();

}  // namespace snapdeck
