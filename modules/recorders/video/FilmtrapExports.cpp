// The video recorder module's C interface: one opaque handle per engine,
// every function safe to call with a null handle (it then gives the
// failure value of its kind and changes nothing).  No exception crosses it.

#include <cstddef>
#include <memory>
#include <new>

#include "modules/recorders/TRecorderCore.h"
#include "modules/recorders/video/TVideoCapturer.h"
#include "platform/media/WaveIn.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The handle is taken to be the pointer that createRecorder released, unchecked. It must not be
// used after destroyRecorder.
TVideoCapturer* engine(void* handle) { return static_cast<TVideoCapturer*>(handle); }
}  // namespace

QV_EXPORT void* createRecorder() noexcept {
  try {
    // Only an allocation failure is caught. The engine's constructor also calls AVIFileInit.
    return std::make_unique<TVideoCapturer>().release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Deleting runs the destructor, which closes everything and then calls AVIFileExit. A null handle
// deletes nothing.
QV_EXPORT void destroyRecorder(void* handle) noexcept { std::unique_ptr<TVideoCapturer> owned(engine(handle)); }

QV_EXPORT int initRecorder(void* handle, int nCapTime, int nWndSize, int nWaveDeviceID, int nCapDeviceID) noexcept {
  // Init's bool becomes 1 for success and 0 for a failure or a null handle, unlike the sound
  // module's 0, 2 and 3 codes.
  return handle && engine(handle)->Init(nCapTime, nWndSize, nWaveDeviceID, nCapDeviceID) ? 1 : 0;
}

// -1 marks a null handle; otherwise the engine's state is returned.
QV_EXPORT int getRecorderState(void* handle) noexcept { return handle ? engine(handle)->GetState() : -1; }

QV_EXPORT bool enableAudio(void* handle, bool enable) noexcept { return handle && engine(handle)->EnableAudio(enable); }

QV_EXPORT bool recorderStart(void* handle) noexcept { return handle && engine(handle)->StartRecord(); }

QV_EXPORT bool recorderStop(void* handle) noexcept { return handle && engine(handle)->Stop(); }

QV_EXPORT bool recorderCompress(void* handle, bool withMethodSelect) noexcept {
  return handle && engine(handle)->Compress(withMethodSelect);
}

// CloseAll gives no result, so true only says that the handle was not null.
QV_EXPORT bool recorderCloseAll(void* handle) noexcept {
  if (!handle) return false;
  engine(handle)->CloseAll();
  return true;
}

QV_EXPORT bool recorderGetLastErrorMsg(void* handle, char* buffer, int length) noexcept {
  if (!handle) return false;
  engine(handle)->GetLastErrorMsg(buffer, length);
  return true;
}

QV_EXPORT bool recorderGetResult(void* handle, char16_t* buffer, int length) noexcept {
  return handle && engine(handle)->GetAVIFilePath(buffer, length);
}

// Needs no handle: it returns the system's count of waveform input devices.
QV_EXPORT int recorderGetWavDeviceNum() noexcept { return static_cast<int>(media::waveInGetNumDevs()); }

QV_EXPORT bool recorderGetWavDeviceDescription(void* handle, int index, char16_t* buffer,
                                               std::size_t length) noexcept {
  return handle && recorders::GetWavDeviceDescription(index, buffer, length);
}

QV_EXPORT int recorderGetCapDeviceNum(void* handle) noexcept {
  // The count comes from the static driver lookup. The handle is only checked for null.
  return handle ? TVideoCapturer::GetCapDeviceNum() : 0;
}

QV_EXPORT bool recorderGetCapDeviceDescription(void* handle, int index, char16_t* buffer,
                                               std::size_t length) noexcept {
  return handle && TVideoCapturer::GetCapDeviceDescription(index, buffer, length);
}
