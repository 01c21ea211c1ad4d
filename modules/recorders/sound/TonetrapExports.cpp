// The sound recorder module's C interface: one opaque handle per engine,
// every function safe to call with a null handle (it then gives the
// failure value of its kind and changes nothing).  No exception crosses it.

#include <cstddef>
#include <memory>
#include <new>

#include "modules/recorders/TRecorderCore.h"
#include "modules/recorders/sound/TTonetrap.h"
#include "platform/media/WaveIn.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The handle is taken to be the pointer that createRecorder released. Nothing checks this, so a
// handle must come from createRecorder and must not yet have been passed to destroyRecorder.
TTonetrap* engine(void* handle) { return static_cast<TTonetrap*>(handle); }
}  // namespace

QV_EXPORT void* createRecorder() noexcept {
  try {
    // Only an allocation failure is caught, and it gives a null handle.
    return std::make_unique<TTonetrap>().release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

QV_EXPORT void destroyRecorder(void* handle) noexcept {
  // Taking ownership and letting it go deletes the engine, whose destructor runs CloseAll. A null
  // handle deletes nothing.
  std::unique_ptr<TTonetrap> owned(engine(handle));
}

QV_EXPORT int initRecorder(void* handle, int EncodeType, int RecordTime, int DeviceID) noexcept {
  // A null handle gives 3, the same code as Init's "any other failure".
  return handle ? engine(handle)->Init(EncodeType, RecordTime, DeviceID) : 3;
}

// -1 lies outside the SndState values 0 to 4, so a caller can tell a null handle apart from any
// state.
QV_EXPORT int getRecorderState(void* handle) noexcept { return handle ? engine(handle)->GetState() : -1; }

QV_EXPORT bool recorderStart(void* handle) noexcept { return handle && engine(handle)->Record(); }

QV_EXPORT bool recorderStop(void* handle) noexcept { return handle && engine(handle)->StopRecord(); }

QV_EXPORT bool recorderPause(void* handle) noexcept { return handle && engine(handle)->Pause(); }

QV_EXPORT bool recorderCloseAll(void* handle) noexcept { return handle && engine(handle)->CloseAll(); }

QV_EXPORT bool recorderGetLastErrorMsg(void* handle, char* buffer, int length) noexcept {
  if (!handle) return false;
  engine(handle)->GetLastErrorMsg(buffer, length);
  return true;
}

QV_EXPORT bool recorderGetResult(void* handle, char16_t* buffer, int length) noexcept {
  return handle && engine(handle)->GetWaveFilePath(buffer, length);
}

QV_EXPORT int recorderGetDeviceNum(void* handle) noexcept {
  // The handle is only checked for null. The count comes from the system, not from the engine.
  return handle ? static_cast<int>(media::waveInGetNumDevs()) : 0;
}

QV_EXPORT bool recorderGetDeviceDescription(void* handle, int index, char16_t* buffer, std::size_t length) noexcept {
  return handle && recorders::GetWavDeviceDescription(index, buffer, length);
}
