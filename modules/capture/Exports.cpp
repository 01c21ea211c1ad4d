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

#include "modules/capture/CQVCapture.h"

using snapdeck::CQVCapture;

SNAPDECK_EXPORT win::HRESULT DllGetClassObject(const win::CLSID& clsid, const win::IID& iid, void** object) {
  return CQVCapture::Module().GetClassObject(clsid, iid, object);
}

SNAPDECK_EXPORT win::HRESULT DllCanUnloadNow() { return CQVCapture::Module().CanUnloadNow(); }

SNAPDECK_EXPORT win::HRESULT DllRegisterServer() { return CQVCapture::Module().RegisterServer(); }

SNAPDECK_EXPORT win::HRESULT DllUnregisterServer() { return CQVCapture::Module().UnregisterServer(); }
