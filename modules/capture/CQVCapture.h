#pragma once
// The module's scriptable class (coclass "QVCapture Class", interface
// IQVCapture): the members of the dual interface in dispatch order, over
// one request record that lives as long as the object.  Every member
// answers S_OK; failures show only in the values given back.

#include <string>
#include <string_view>

#include "modules/capture/CQVCaptureImp.h"
#include "platform/win/WinTypes.h"

namespace snapdeck {

class CQVCapture {
 public:
  virtual ~CQVCapture() = default;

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
  CQVCaptureImp record_;
};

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
