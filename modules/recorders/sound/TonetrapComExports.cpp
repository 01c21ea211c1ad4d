// The sound module's COM server entry points, over the module object of
// its one class.

#include "modules/recorders/sound/CSoundRec.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

using tonetrap::CSoundRec;

QV_EXPORT win::HRESULT DllGetClassObject(const win::CLSID& clsid, const win::IID& iid, void** object) noexcept {
  return CSoundRec::Module().GetClassObject(clsid, iid, object);
}

QV_EXPORT win::HRESULT DllCanUnloadNow() noexcept { return CSoundRec::Module().CanUnloadNow(); }

QV_EXPORT win::HRESULT DllRegisterServer() noexcept { return CSoundRec::Module().RegisterServer(); }

QV_EXPORT win::HRESULT DllUnregisterServer() noexcept { return CSoundRec::Module().UnregisterServer(); }
