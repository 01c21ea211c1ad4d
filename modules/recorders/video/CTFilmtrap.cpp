#include "modules/recorders/video/CTFilmtrap.h"

#include <new>
#include <string>

#include "modules/recorders/RecorderContent.h"
#include "modules/recorders/TRecorderCore.h"
#include "platform/media/WaveIn.h"

using win::E_OUTOFMEMORY;
using win::S_OK;

namespace {

using BSTR = CTFilmtrap::BSTR;

win::HRESULT giveString(std::u16string_view text, BSTR* out) {
  if (!out) return S_OK;
  try {
    *out = std::u16string(text);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

win::HRESULT giveNull(BSTR* out) {
  if (out) out->reset();
  return S_OK;
}

std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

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
  return giveString(recorders::AnsiRoundTrip(widen(text)), pVal);
}

win::HRESULT CTFilmtrap::EnableAudio(LONG bEnable) {
  engine_.EnableAudio(bEnable != 0);
  return S_OK;
}

win::HRESULT CTFilmtrap::get_ContentType(BSTR* pVal) { return giveString(u"video/x-msvideo", pVal); }

// Outside the result state the engine's result copy fails (and says so in
// the last-error text); the content is then empty.
win::HRESULT CTFilmtrap::get_Content(BSTR* pVal) {
  char16_t path[260] = u"";
  if (!engine_.GetAVIFilePath(path, 260)) return giveString(u"", pVal);
  const std::string text = recorders::ResultContentBase64(path);
  return giveString(widen(text), pVal);
}

win::HRESULT CTFilmtrap::get_waveDeviceInfo(LONG nIndex, BSTR* pVal) {
  char16_t name[1024];
  if (nIndex < 0 || static_cast<win::UINT>(nIndex) >= media::waveInGetNumDevs()) return giveNull(pVal);
  if (!recorders::GetWavDeviceDescription(nIndex, name, 1024)) return giveNull(pVal);
  return giveString(name, pVal);
}

win::HRESULT CTFilmtrap::get_capDeviceInfo(LONG nIndex, BSTR* pVal) {
  char16_t name[1024];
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
