/*
 * Implements the scriptable video recorder class over a TVideoCapturer. Each interface method
 * forwards to the engine and drops the engine's own result, so engine failures show only through
 * State and GetLastError. String results are built as optional UTF-16 strings by giveString and
 * giveNull, and dispatchText turns them into VT_BSTR dispatch results. DispatchMembers maps
 * dispatch ids 1 to 17 to the methods through adapters. QueryInterface and CastTo hand out the
 * class's interfaces, and Module builds the one COM server that registers the class and its type
 * library.
 */
#include "modules/recorders/video/CTFilmtrap.h"

#include <new>
#include <type_traits>
#include <string>

#include "modules/recorders/RecorderContent.h"
#include "modules/recorders/TRecorderCore.h"
#include "platform/media/WaveIn.h"

using win::E_OUTOFMEMORY;
using win::S_OK;

namespace {

using BSTR = CTFilmtrap::BSTR;

// A null out pointer is accepted and nothing is written. Only a failure to allocate the copy turns
// into E_OUTOFMEMORY.
win::HRESULT giveString(std::u16string_view text, BSTR* out) {
  if (!out) return S_OK;
  try {
    *out = std::u16string(text);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Resetting the optional makes the interface give a null string, which is not the same as an empty
// text.
win::HRESULT giveNull(BSTR* out) {
  if (out) out->reset();
  return S_OK;
}

// Each char becomes one char16_t of the same value, so only ASCII text comes through unchanged.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A string property for dispatch: a null string stays null.
template <auto Member>
win::HRESULT dispatchText(CTFilmtrap& object, const win::VARIANT* const* arguments, win::VARIANT* result) {
  BSTR value;
  win::HRESULT outcome;
  // Members that take an index (waveDeviceInfo, capDeviceInfo) first get their single dispatch
  // argument converted to LONG. A failed conversion is returned as it stands, and the getter is
  // never called.
  if constexpr (std::is_invocable_v<decltype(Member), CTFilmtrap&, win::LONG, BSTR*>) {
    win::LONG index = 0;
    if (const win::HRESULT converted = win::variantToLong(*arguments[0], &index); win::FAILED(converted)) {
      return converted;
    }
    outcome = (object.*Member)(index, &value);
  } else {
    outcome = (object.*Member)(&value);
  }
  if (win::FAILED(outcome)) return outcome;
  // The result is typed VT_BSTR with a null pointer before the value is looked at. A getter that
  // gave nothing therefore still leaves a valid null string.
  result->vt = win::VT_BSTR;
  result->bstrVal = nullptr;
  if (value) return win::returnString(*value, &result->bstrVal);
  return outcome;
}

}  // namespace

// Passing -1 for both device ids makes the engine probe sound on the wave mapper and try capture
// driver slots 0 to 9 in turn.
win::HRESULT CTFilmtrap::Init(LONG nCapTime, LONG nWndSize) {
  engine_.Init(nCapTime, nWndSize, -1, -1);
  return S_OK;
}

win::HRESULT CTFilmtrap::get_State(LONG* pVal) {
  if (pVal) *pVal = engine_.GetState();
  return S_OK;
}

win::HRESULT CTFilmtrap::get_OutputFilePath(BSTR* pVal) {
  char16_t path[1024] = u"";
  // Outside the Compressed state the path stays empty, so the property gives an empty text and no
  // state error reaches the last-error text.
  if (engine_.GetState() == VdoCompressed) engine_.GetAVIFilePath(path, 1024);
  return giveString(recorders::AnsiRoundTrip(path), pVal);
}

win::HRESULT CTFilmtrap::Record() {
  engine_.StartRecord();
  return S_OK;
}

win::HRESULT CTFilmtrap::Stop() {
  engine_.Stop();
  return S_OK;
}

win::HRESULT CTFilmtrap::Compress() {
  engine_.Compress(false);
  return S_OK;
}

win::HRESULT CTFilmtrap::CloseAll() {
  engine_.CloseAll();
  return S_OK;
}

win::HRESULT CTFilmtrap::get_GetLastError(BSTR* pVal) {
  char text[1024] = "";
  engine_.GetLastErrorMsg(text, 1024);
  // The engine's narrow text is widened byte for byte. The 1024-char buffer bounds how much of it
  // is copied.
  return giveString(recorders::AnsiRoundTrip(widen(text)), pVal);
}

win::HRESULT CTFilmtrap::EnableAudio(LONG bEnable) {
  // Any non-zero value turns sound on, so the -1 that script hosts pass for true works.
  engine_.EnableAudio(bEnable != 0);
  return S_OK;
}

win::HRESULT CTFilmtrap::get_ContentType(BSTR* pVal) { return giveString(u"video/x-msvideo", pVal); }

// Outside the result state the engine's result copy fails (and says so in
// the last-error text); the content is then empty.
win::HRESULT CTFilmtrap::get_Content(BSTR* pVal) {
  char16_t path[260] = u"";
  if (!engine_.GetAVIFilePath(path, 260)) return giveString(u"", pVal);
  // Base64 text is pure ASCII, so widening it keeps it exact.
  const std::string text = recorders::ResultContentBase64(path);
  return giveString(widen(text), pVal);
}

win::HRESULT CTFilmtrap::get_waveDeviceInfo(LONG nIndex, BSTR* pVal) {
  char16_t name[1024];
  // The index is checked against the device count before the lookup, so a negative or too large
  // index gives a null string. A failed lookup also gives null.
  if (nIndex < 0 || static_cast<win::UINT>(nIndex) >= media::waveInGetNumDevs()) return giveNull(pVal);
  if (!recorders::GetWavDeviceDescription(nIndex, name, 1024)) return giveNull(pVal);
  return giveString(name, pVal);
}

win::HRESULT CTFilmtrap::get_capDeviceInfo(LONG nIndex, BSTR* pVal) {
  char16_t name[1024];
  // There is no range check here. The engine's driver lookup alone decides, and any failure gives
  // a null string.
  if (!TVideoCapturer::GetCapDeviceDescription(nIndex, name, 1024)) return giveNull(pVal);
  return giveString(name, pVal);
}

win::HRESULT CTFilmtrap::get_waveDeviceCount(LONG* pVal) {
  if (pVal) *pVal = static_cast<LONG>(media::waveInGetNumDevs());
  return S_OK;
}

win::HRESULT CTFilmtrap::get_capDeviceCount(LONG* pVal) {
  if (pVal) *pVal = TVideoCapturer::GetCapDeviceNum();
  return S_OK;
}

win::HRESULT CTFilmtrap::Init2(LONG nCapTime, LONG nWndSize, LONG nWaveDeviceID, LONG nCapDeviceID) {
  engine_.Init(nCapTime, nWndSize, nWaveDeviceID, nCapDeviceID);
  return S_OK;
}

win::HRESULT CTFilmtrap::CompressWithMethodSelect() {
  engine_.Compress(true);
  return S_OK;
}

win::HRESULT CTFilmtrap::QueryInterface(const win::IID& iid, void** object) {
  if (!object) return win::E_POINTER;
  // IUnknown is always handed out through ITFilmtrap, so every query for it gives the same
  // pointer. When nothing matches, *object is set to null.
  win::IUnknown* found = iid == win::IID_IUnknown ? static_cast<ITFilmtrap*>(this) : CastTo(iid);
  *object = found;
  return found ? S_OK : win::E_NOINTERFACE;
}

win::IUnknown* CTFilmtrap::CastTo(const win::IID& iid) {
  // ITFilmtrap derives from IDispatch, so both ids get the same pointer.
  if (iid == win::IID_IDispatch || iid == IID_ITFilmtrap) return static_cast<ITFilmtrap*>(this);
  if (iid == win::IID_IObjectSafety) return static_cast<win::IObjectSafety*>(this);
  if (iid == win::IID_IObjectWithSite) return static_cast<win::IObjectWithSite*>(this);
  return nullptr;
}

std::span<const win::DispatchMember<CTFilmtrap>> CTFilmtrap::DispatchMembers() {
  using win::DISPATCH_METHOD;
  using win::DISPATCH_PROPERTYGET;
  using win::dispatchCall;
  using win::dispatchGetLong;
  // Each entry pairs a dispatch id and name with its kind of call, its argument count and an
  // adapter. The ids match the numbers beside the declarations, and the counts match each method's
  // LONG parameters: Init 2, EnableAudio 1, the info getters 1, Init2 4. LONG getters go through
  // dispatchGetLong, string getters through dispatchText.
  static constexpr win::DispatchMember<CTFilmtrap> kMembers[] = {
      {1, u"Init", DISPATCH_METHOD, 2, dispatchCall<&CTFilmtrap::Init>},
      {2, u"State", DISPATCH_PROPERTYGET, 0, dispatchGetLong<&CTFilmtrap::get_State>},
      {3, u"OutputFilePath", DISPATCH_PROPERTYGET, 0, dispatchText<&CTFilmtrap::get_OutputFilePath>},
      {4, u"Record", DISPATCH_METHOD, 0, dispatchCall<&CTFilmtrap::Record>},
      {5, u"Stop", DISPATCH_METHOD, 0, dispatchCall<&CTFilmtrap::Stop>},
      {6, u"Compress", DISPATCH_METHOD, 0, dispatchCall<&CTFilmtrap::Compress>},
      {7, u"CloseAll", DISPATCH_METHOD, 0, dispatchCall<&CTFilmtrap::CloseAll>},
      {8, u"GetLastError", DISPATCH_PROPERTYGET, 0, dispatchText<&CTFilmtrap::get_GetLastError>},
      {9, u"EnableAudio", DISPATCH_METHOD, 1, dispatchCall<&CTFilmtrap::EnableAudio>},
      {10, u"ContentType", DISPATCH_PROPERTYGET, 0, dispatchText<&CTFilmtrap::get_ContentType>},
      {11, u"Content", DISPATCH_PROPERTYGET, 0, dispatchText<&CTFilmtrap::get_Content>},
      {12, u"waveDeviceInfo", DISPATCH_PROPERTYGET, 1, dispatchText<&CTFilmtrap::get_waveDeviceInfo>},
      {13, u"capDeviceInfo", DISPATCH_PROPERTYGET, 1, dispatchText<&CTFilmtrap::get_capDeviceInfo>},
      {14, u"waveDeviceCount", DISPATCH_PROPERTYGET, 0, dispatchGetLong<&CTFilmtrap::get_waveDeviceCount>},
      {15, u"capDeviceCount", DISPATCH_PROPERTYGET, 0, dispatchGetLong<&CTFilmtrap::get_capDeviceCount>},
      {16, u"Init2", DISPATCH_METHOD, 4, dispatchCall<&CTFilmtrap::Init2>},
      {17, u"CompressWithMethodSelect", DISPATCH_METHOD, 0, dispatchCall<&CTFilmtrap::CompressWithMethodSelect>},
  };
  return kMembers;
}

win::ComServer& CTFilmtrap::Module() {
  // A function-local static, built on first use and shared by the class factory, registration and
  // the DLL entry points. It holds the type library with its one interface and the one class,
  // which is created through ComObject<CTFilmtrap>::Create.
  static win::ComServer module(
      win::ComTypeLibInfo{LIBID_FILMTRAPLib, std::u16string(FilmtrapRegistration::typeLibName),
                          std::u16string(FilmtrapRegistration::typeLibDescription),
                          {{IID_ITFilmtrap, u"ITFilmtrap", std::u16string(FilmtrapRegistration::interfaceDescription)}}},
      {win::ComClassInfo{CLSID_TFilmtrap, std::u16string(FilmtrapRegistration::progId),
                         std::u16string(FilmtrapRegistration::versionIndependentProgId),
                         std::u16string(FilmtrapRegistration::description), &win::ComObject<CTFilmtrap>::Create}},
      reinterpret_cast<const void*>(&CTFilmtrap::Module));
  return module;
}
