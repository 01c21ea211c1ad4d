// The module's C interface: each call makes its own request record, so a
// call never sees the path of an earlier one.

#include "modules/capture/CQVCaptureImp.h"

#define SNAPDECK_EXPORT extern "C" __attribute__((visibility("default")))

SNAPDECK_EXPORT int goCapture(char* outPath, int bufSize) {
  snapdeck::CQVCaptureImp request;
  return request.RunCaptureAndCopyPath(0, outPath, bufSize);
}

SNAPDECK_EXPORT int goCapture2(int flags, char* outPath, int bufSize) {
  snapdeck::CQVCaptureImp request;
  return request.RunCaptureAndCopyPath(flags, outPath, bufSize);
}

SNAPDECK_EXPORT int getClipboard(char* outPath, int bufSize) {
  snapdeck::CQVCaptureImp request;
  return request.ImportClipboardAndCopyPath(outPath, bufSize);
}

// The COM server's entry points.

#include <dlfcn.h>

#include <utf8.h>

#include "modules/capture/CQVCapture.h"

namespace {

// This module's own file, for the class's InprocServer32.
std::u16string modulePath() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&modulePath), &info) || !info.dli_fname) return {};
  const std::string narrow(info.dli_fname);
  std::u16string wide;
  utf8::unchecked::utf8to16(narrow.begin(), narrow.end(), std::back_inserter(wide));
  return wide;
}

}  // namespace

SNAPDECK_EXPORT win::HRESULT DllGetClassObject(const win::CLSID& clsid, const win::IID& iid, void** object) {
  return snapdeck::GetQVCaptureClassObject(clsid, iid, object);
}

SNAPDECK_EXPORT win::HRESULT DllCanUnloadNow() { return snapdeck::captureModule().canUnloadNow(); }

SNAPDECK_EXPORT win::HRESULT DllRegisterServer() {
  const std::u16string path = modulePath();
  return !path.empty() && snapdeck::RegisterQVCapture(path) ? win::S_OK : win::E_FAIL;
}

SNAPDECK_EXPORT win::HRESULT DllUnregisterServer() {
  return snapdeck::UnregisterQVCapture() ? win::S_OK : win::E_FAIL;
}
