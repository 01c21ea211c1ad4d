#pragma once
// The sound module's scriptable COM class (coclass SoundRec, dual interface
// ISoundRec, ProgID "Tonetrap.SoundRec.1") around one engine of its own.
// Besides the engine's operations it gives the result file's content as
// Base64 and its content type.  Init, Init2, Record, Stop and Pause answer
// S_FALSE when the engine refused; everything else answers S_OK (or
// E_OUTOFMEMORY for a string that cannot be had).  It records without a
// window and hands out what it recorded, so it is safe for scripting only
// on pages of the allowed sites.

#include <span>

#include "modules/recorders/sound/TTonetrap.h"
#include "modules/recorders/RecorderContent.h"
#include "platform/com/ComObject.h"

namespace tonetrap {

inline constexpr win::CLSID CLSID_SoundRec{0x6A3E1F52, 0x3C7B, 0x4D2A, {0x9E, 0x15, 0x8B, 0x4F, 0x2A, 0x6C, 0x0D, 0x71}};
inline constexpr win::IID IID_ISoundRec{0x6A3E1F53, 0x3C7B, 0x4D2A, {0x9E, 0x15, 0x8B, 0x4F, 0x2A, 0x6C, 0x0D, 0x71}};
inline constexpr win::GUID LIBID_TONETRAPLib{0x6A3E1F54, 0x3C7B, 0x4D2A, {0x9E, 0x15, 0x8B, 0x4F, 0x2A, 0x6C, 0x0D, 0x71}};

// Members in dispatch order: the dispatch id is the position, from 1.
struct ISoundRec : win::IDispatch {
  virtual win::HRESULT get_State(win::LONG* pVal) = 0;
  virtual win::HRESULT get_Content(win::BSTR* pVal) = 0;
  virtual win::HRESULT get_ContentType(win::BSTR* pVal) = 0;
  virtual win::HRESULT get_GetLastError(win::BSTR* pVal) = 0;
  virtual win::HRESULT Pause() = 0;
  virtual win::HRESULT CloseAll() = 0;
  virtual win::HRESULT get_OutputFilePath(win::BSTR* pVal) = 0;
  virtual win::HRESULT Stop() = 0;
  virtual win::HRESULT Record() = 0;
  virtual win::HRESULT Init(win::LONG EncodeType, win::LONG RecordTime) = 0;
  virtual win::HRESULT get_WaveInDeviceNum(win::LONG* pVal) = 0;
  virtual win::HRESULT get_waveInDevName(win::LONG nIndex, win::BSTR* pVal) = 0;
  virtual win::HRESULT Init2(win::LONG EncodeType, win::LONG RecordTime, win::LONG DeviceID) = 0;

 protected:
  ~ISoundRec() = default;
};

class CSoundRec : public win::DispatchImpl<CSoundRec, ISoundRec>,
                  public win::SiteLockedObjectSafetyImpl<CSoundRec, win::INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                         recorders::kAllowedSitesClassId>,
                  public win::ObjectWithSiteImpl {
 public:
  win::HRESULT get_State(win::LONG* pVal) override;
  win::HRESULT get_Content(win::BSTR* pVal) override;
  win::HRESULT get_ContentType(win::BSTR* pVal) override;
  win::HRESULT get_GetLastError(win::BSTR* pVal) override;
  win::HRESULT Pause() override;
  win::HRESULT CloseAll() override;
  win::HRESULT get_OutputFilePath(win::BSTR* pVal) override;
  win::HRESULT Stop() override;
  win::HRESULT Record() override;
  win::HRESULT Init(win::LONG EncodeType, win::LONG RecordTime) override;
  win::HRESULT get_WaveInDeviceNum(win::LONG* pVal) override;
  win::HRESULT get_waveInDevName(win::LONG nIndex, win::BSTR* pVal) override;
  win::HRESULT Init2(win::LONG EncodeType, win::LONG RecordTime, win::LONG DeviceID) override;

  win::IUnknown* CastTo(const win::IID& iid);
  static std::span<const win::DispatchMember<CSoundRec>> DispatchMembers();

  // The module's COM server: its class, type library and registration.
  static win::ComServer& Module();

 protected:
  CSoundRec() = default;
  ~CSoundRec() = default;

 private:
  TTonetrap engine_;
};

}  // namespace tonetrap
