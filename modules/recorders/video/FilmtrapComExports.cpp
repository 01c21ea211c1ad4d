// The video module's COM server entry points, over the module object of
// its one class.

#include "modules/recorders/video/CTFilmtrap.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT win::HRESULT DllGetClassObject(const win::CLSID& clsid, const win::IID& iid, void** object) noexcept {
  return CTFilmtrap::Module().GetClassObject(clsid, iid, object);
}

QV_EXPORT win::HRESULT DllCanUnloadNow() noexcept { return CTFilmtrap::Module().CanUnloadNow(); }

QV_EXPORT win::HRESULT DllRegisterServer() noexcept { return CTFilmtrap::Module().RegisterServer(); }

QV_EXPORT win::HRESULT DllUnregisterServer() noexcept { return CTFilmtrap::Module().UnregisterServer(); }
