// A recorder module of the tests' own, built once with the sound exports
// and once with the video ones: it records each call with its arguments,
// and answers with the state, texts and devices the test set.
#include <cstddef>
#include <string>

// Gives each export C linkage and default visibility, so a loader can find it by its plain name.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// One is made per createRecorder call; id is the running creation count, so the first handle is 1
// and the second 2, which lets the call log tell handles apart.
struct Recorder {
  int id;
};
// Log shared by all handles, with one "call@id;" entry per call, e.g. "start@1;stop@1;" after
// start and stop on the first recorder; testCalls hands it out.
std::string g_calls;
// Returned by getRecorderState for any non-null handle; testSetState sets it.
int g_state = 0;
int g_made = 0;
// Path that recorderGetResult reports; while it is empty, that call returns false.
std::u16string g_result;

void log(const std::string& call, Recorder* r) { g_calls += call + "@" + std::to_string(r->id) + ";"; }

template <class Char>
bool copyText(const std::basic_string<Char>& text, Char* buffer, std::size_t length) {
  // Copies at most length - 1 characters and then a terminator: text "Headset" with length 4
  // writes "Hea" and 0. It still returns true when the text is cut.
  const std::size_t n = text.size() < length - 1 ? text.size() : length - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return true;
}
}  // namespace

QV_EXPORT const char* testCalls() { return g_calls.c_str(); }
QV_EXPORT void testSetState(int state) { g_state = state; }
QV_EXPORT void testSetResult(const char16_t* path) { g_result = path; }

// Pre-increment, so ids start at 1 and are never reused.
QV_EXPORT void* createRecorder() { return new Recorder{++g_made}; }
QV_EXPORT void destroyRecorder(void* h) {
  // Logs before the delete because log reads the id through the handle.
  log("destroy", static_cast<Recorder*>(h));
  delete static_cast<Recorder*>(h);
}
QV_EXPORT int getRecorderState(void* h) { return h ? g_state : -1; }
// The comma operator logs first and then yields the result: stop answers false, while start and
// closeAll answer true.
QV_EXPORT bool recorderStart(void* h) { return log("start", static_cast<Recorder*>(h)), true; }
QV_EXPORT bool recorderStop(void* h) { return log("stop", static_cast<Recorder*>(h)), false; }
QV_EXPORT bool recorderCloseAll(void* h) { return log("closeAll", static_cast<Recorder*>(h)), true; }
QV_EXPORT bool recorderGetLastErrorMsg(void*, char* buffer, int length) {
  return copyText(std::string("Invalid State in Stop,0\xE9"), buffer, static_cast<std::size_t>(length));
}
QV_EXPORT bool recorderGetResult(void*, char16_t* buffer, int length) {
  return !g_result.empty() && copyText(g_result, buffer, static_cast<std::size_t>(length));
}

#ifdef QV_SOUND
QV_EXPORT int initRecorder(void* h, int encodeType, int recordTime, int deviceId) {
  log("init " + std::to_string(encodeType) + "," + std::to_string(recordTime) + "," + std::to_string(deviceId),
      static_cast<Recorder*>(h));
  // Device 9 returns 3 and any other device returns 0, so a test can choose a failing init by the
  // device it passes.
  return deviceId == 9 ? 3 : 0;
}
QV_EXPORT bool recorderPause(void* h) { return log("pause", static_cast<Recorder*>(h)), true; }
QV_EXPORT int recorderGetDeviceNum(void*) { return 2; }
QV_EXPORT bool recorderGetDeviceDescription(void*, int index, char16_t* buffer, std::size_t length) {
  // Indices 0 and 1 give "Microphone 0" and "Microphone 1"; an index of 2 or more returns false
  // and leaves the buffer untouched.
  return index < 2 && copyText(u"Microphone " + std::u16string(1, char16_t(u'0' + index)), buffer, length);
}
#else
QV_EXPORT int initRecorder(void* h, int capTime, int wndSize, int waveDevice, int capDevice) {
  log("init " + std::to_string(capTime) + "," + std::to_string(wndSize) + "," + std::to_string(waveDevice) + "," +
          std::to_string(capDevice),
      static_cast<Recorder*>(h));
  // The reverse of the sound build's rule: device 9 returns 0 and any other returns 1.
  return capDevice == 9 ? 0 : 1;
}
// Returns the flag it was given, so turning audio off reports false.
QV_EXPORT bool enableAudio(void* h, bool on) { return log(on ? "audio on" : "audio off", static_cast<Recorder*>(h)), on; }
QV_EXPORT bool recorderCompress(void* h, bool select) {
  return log(select ? "compress select" : "compress", static_cast<Recorder*>(h)), true;
}
QV_EXPORT int recorderGetWavDeviceNum() { return 1; }
QV_EXPORT bool recorderGetWavDeviceDescription(void*, int, char16_t* buffer, std::size_t length) {
  return copyText(std::u16string(u"Line in"), buffer, length);
}
QV_EXPORT int recorderGetCapDeviceNum(void*) { return 3; }
QV_EXPORT bool recorderGetCapDeviceDescription(void*, int index, char16_t* buffer, std::size_t length) {
  // Only index 0 names a camera; every other index returns false.
  return index == 0 && copyText(std::u16string(u"Camera \u00e9"), buffer, length);
}
#endif
