/*
 * Implements the SoundRec methods as thin forwards to its own TTonetrap engine, turning its bool
 * and int answers into S_OK or S_FALSE and its texts into strings for the caller. Paths, device
 * names and error text pass through AnsiRoundTrip before a script sees them. The dispatch table
 * ties each script name to its dispatch id and handler, and Module describes the class and type
 * library for registration.
 */
#include "modules/recorders/sound/CSoundRec.h"

#include "modules/recorders/RecorderContent.h"
#include "modules/recorders/TRecorderCore.h"
#include "platform/media/WaveIn.h"

using namespace win;

namespace tonetrap {
namespace {

constexpr int kPathBuffer = 260;
constexpr int kNameBuffer = 256;
constexpr int kErrorBuffer = 1024;

// S_FALSE is a success code, so a refusal reaches the script as a normal return and the reason is
// read from GetLastError.
HRESULT answer(bool done) { return done ? S_OK : S_FALSE; }

}  // namespace

HRESULT CSoundRec::get_State(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = engine_.GetState();
  return S_OK;
}

HRESULT CSoundRec::get_Content(BSTR* pVal) {
  // The path exists only in the Done state; otherwise the engine records a state error and the
  // content is an empty string.
  char16_t path[kPathBuffer] = {};
  if (!engine_.GetWaveFilePath(path, kPathBuffer)) return returnString(u"", pVal);
  const std::string text = recorders::ResultContentBase64(path);
  // Base64 text is ASCII, so each byte widens unchanged.
  return returnString(std::u16string(text.begin(), text.end()), pVal);
}

HRESULT CSoundRec::get_ContentType(BSTR* pVal) { return returnString(u"audio/wav", pVal); }

HRESULT CSoundRec::get_GetLastError(BSTR* pVal) {
  // At most 1023 characters of the last-error text fit beside the terminating zero.
  char text[kErrorBuffer] = {};
  engine_.GetLastErrorMsg(text, kErrorBuffer);
  const std::string_view narrow(text);
  // Each byte becomes one UTF-16 unit before the round trip through the ANSI code page.
  return returnString(recorders::AnsiRoundTrip(std::u16string(narrow.begin(), narrow.end())), pVal);
}

HRESULT CSoundRec::Pause() { return answer(engine_.Pause()); }

HRESULT CSoundRec::CloseAll() {
  engine_.CloseAll();
  return S_OK;
}

HRESULT CSoundRec::get_OutputFilePath(BSTR* pVal) {
  char16_t path[kPathBuffer] = {};
  if (!engine_.GetWaveFilePath(path, kPathBuffer)) return returnString(u"", pVal);
  return returnString(recorders::AnsiRoundTrip(path), pVal);
}

HRESULT CSoundRec::Stop() { return answer(engine_.StopRecord()); }

HRESULT CSoundRec::Record() { return answer(engine_.Record()); }

HRESULT CSoundRec::Init(LONG EncodeType, LONG RecordTime) {
  // Init passes -1 for the device, the wave mapper; any nonzero engine code becomes S_FALSE.
  return answer(engine_.Init(EncodeType, RecordTime, -1) == 0);
}

HRESULT CSoundRec::get_WaveInDeviceNum(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = static_cast<LONG>(media::waveInGetNumDevs());
  return S_OK;
}

HRESULT CSoundRec::get_waveInDevName(LONG nIndex, BSTR* pVal) {
  char16_t name[kNameBuffer] = {};
  // An index the device layer rejects gives an empty name, not an error.
  if (!recorders::GetWavDeviceDescription(nIndex, name, kNameBuffer)) return returnString(u"", pVal);
  return returnString(recorders::AnsiRoundTrip(name), pVal);
}

HRESULT CSoundRec::Init2(LONG EncodeType, LONG RecordTime, LONG DeviceID) {
  return answer(engine_.Init(EncodeType, RecordTime, DeviceID) == 0);
}

IUnknown* CSoundRec::CastTo(const IID& iid) {
  // IDispatch and ISoundRec share one pointer, as the interface is dual.
  if (iid == IID_IDispatch || iid == IID_ISoundRec) return static_cast<ISoundRec*>(this);
  if (iid == IID_IObjectSafety) return static_cast<IObjectSafety*>(this);
  if (iid == IID_IObjectWithSite) return static_cast<IObjectWithSite*>(this);
  return nullptr;
}

std::span<const DispatchMember<CSoundRec>> CSoundRec::DispatchMembers() {
  // The first number is the dispatch id, following the ISoundRec order; the fourth is how many
  // arguments the script passes.
  static constexpr DispatchMember<CSoundRec> kMembers[] = {
      {1, u"State", DISPATCH_PROPERTYGET, 0, dispatchGetLong<&CSoundRec::get_State>},
      {2, u"Content", DISPATCH_PROPERTYGET, 0, dispatchGetString<&CSoundRec::get_Content>},
      {3, u"ContentType", DISPATCH_PROPERTYGET, 0, dispatchGetString<&CSoundRec::get_ContentType>},
      {4, u"GetLastError", DISPATCH_PROPERTYGET, 0, dispatchGetString<&CSoundRec::get_GetLastError>},
      {5, u"Pause", DISPATCH_METHOD, 0, dispatchCall<&CSoundRec::Pause>},
      {6, u"CloseAll", DISPATCH_METHOD, 0, dispatchCall<&CSoundRec::CloseAll>},
      {7, u"OutputFilePath", DISPATCH_PROPERTYGET, 0, dispatchGetString<&CSoundRec::get_OutputFilePath>},
      {8, u"Stop", DISPATCH_METHOD, 0, dispatchCall<&CSoundRec::Stop>},
      {9, u"Record", DISPATCH_METHOD, 0, dispatchCall<&CSoundRec::Record>},
      {10, u"Init", DISPATCH_METHOD, 2, dispatchCall<&CSoundRec::Init>},
      {11, u"WaveInDeviceNum", DISPATCH_PROPERTYGET, 0, dispatchGetLong<&CSoundRec::get_WaveInDeviceNum>},
      {12, u"waveInDevName", DISPATCH_PROPERTYGET, 1, dispatchGetString<&CSoundRec::get_waveInDevName>},
      {13, u"Init2", DISPATCH_METHOD, 3, dispatchCall<&CSoundRec::Init2>},
  };
  return kMembers;
}

ComServer& CSoundRec::Module() {
  // Built on the first call and kept for the life of the process; its last argument is the address
  // of this very function.
  static ComServer module(
      ComTypeLibInfo{LIBID_TONETRAPLib, u"TONETRAPLib", u"Tonetrap 1.0 Type Library",
                     {{IID_ISoundRec, u"ISoundRec", u"ISoundRec Interface"}}},
      {ComClassInfo{CLSID_SoundRec, u"Tonetrap.SoundRec.1", u"Tonetrap.SoundRec", u"SoundRec Class",
                    &ComObject<CSoundRec>::Create}},
      reinterpret_cast<const void*>(&CSoundRec::Module));
  return module;
}

}  // namespace tonetrap
