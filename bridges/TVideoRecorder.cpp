/*
 * Exposes the video module to the page, following the same pattern as the sound recorder. The
 * constructor registers the page names, and bindOwnExports binds seven video exports. Every member
 * below returns a failure value unless bindRecorder() succeeds, and then calls its export with
 * handle_. There are two differences from the sound side: init treats non-zero as success, and the
 * sound-device count export takes no handle.
 */
#include "bridges/TVideoRecorder.h"

TVideoRecorder::TVideoRecorder(const std::string& pluginPath, std::weak_ptr<TAddExternUploadItemInterface> uploader)
    : TRecorderBridge(pluginPath, QV_FILMTRAP_FILE, std::move(uploader)) {
  registerProperty("wavDeviceNum", &TVideoRecorder::getWavDeviceNum);
  registerProperty("capDeviceNum", &TVideoRecorder::getCapDeviceNum);
  registerProperty("state", &TVideoRecorder::getState);
  registerProperty("errorInfo", &TVideoRecorder::getErrorInfo);
  registerProperty("filename", &TVideoRecorder::getFilename);
  registerMethod("init", &TVideoRecorder::init);
  registerMethod("wavDeviceDesc", &TVideoRecorder::wavDeviceDesc);
  registerMethod("capDeviceDesc", &TVideoRecorder::capDeviceDesc);
  registerMethod("start", &TVideoRecorder::start);
  registerMethod("stop", &TVideoRecorder::stop);
  registerMethod("enableAudio", &TVideoRecorder::enableAudio);
  registerMethod("compress", &TVideoRecorder::compress);
  registerMethod("closeAll", &TVideoRecorder::closeAll);
  registerMethod("upload", &TVideoRecorder::upload);
}

bool TVideoRecorder::bindOwnExports() {
  // The && chain stops at the first export that fails to bind, leaving the later pointers null.
  return bind(initRecorder_, "initRecorder") && bind(enableAudio_, "enableAudio") &&
         bind(recorderCompress_, "recorderCompress") && bind(recorderGetWavDeviceNum_, "recorderGetWavDeviceNum") &&
         bind(recorderGetWavDeviceDescription_, "recorderGetWavDeviceDescription") &&
         bind(recorderGetCapDeviceNum_, "recorderGetCapDeviceNum") &&
         bind(recorderGetCapDeviceDescription_, "recorderGetCapDeviceDescription");
}

// The device count of sound inputs takes no recorder.
std::int32_t TVideoRecorder::getWavDeviceNum() { return bindRecorder() ? recorderGetWavDeviceNum_() : 0; }

// Unlike the sound count, the capture-device count is asked of the recorder through handle_; it
// gives 0 when the recorder cannot be bound.
std::int32_t TVideoRecorder::getCapDeviceNum() { return bindRecorder() ? recorderGetCapDeviceNum_(handle_) : 0; }

// The module answers non-zero for success.
bool TVideoRecorder::init(std::optional<FB::JSObjectPtr> options) {
  if (!bindRecorder()) return false;
  // Defaults for missing keys: recordtime 40, size 2, and both device indexes -1.
  InitKeys keys{{"recordtime", {40}}, {"size", {2}}, {"wavidx", {-1, true}}, {"capidx", {-1, true}}};
  if (!readInit(options, keys, "TVideoRecorder")) return false;
  // Record time comes before size here, which is the reverse of the sound recorder's init.
  return moduleAnswer(initRecorder_(handle_, keys["recordtime"].value, keys["size"].value, keys["wavidx"].value,
                                    keys["capidx"].value) != 0);
}

std::u16string TVideoRecorder::wavDeviceDesc(std::int32_t index) {
  // Sound and capture descriptions share description() and differ only in the export passed.
  return description(recorderGetWavDeviceDescription_, index);
}

std::u16string TVideoRecorder::capDeviceDesc(std::int32_t index) {
  return description(recorderGetCapDeviceDescription_, index);
}

// The page's flag is passed unchanged; the module's bool answer goes to moduleAnswer.
bool TVideoRecorder::enableAudio(bool enable) { return bindRecorder() && moduleAnswer(enableAudio_(handle_, enable)); }

bool TVideoRecorder::compress(bool withMethodSelect) {
  // withMethodSelect is passed to the module unchanged, and the result is false when the recorder
  // cannot be bound.
  return bindRecorder() && moduleAnswer(recorderCompress_(handle_, withMethodSelect));
}
