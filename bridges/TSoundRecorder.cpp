/*
 * Exposes the sound module to the page. The constructor registers the page names. bindOwnExports
 * binds the four sound-only exports, and each member below checks bindRecorder() before calling an
 * export with handle_. start, stop, closeAll, state and the other registered members not declared
 * here are inherited from TRecorderBridge.
 */
#include "bridges/TSoundRecorder.h"

TSoundRecorder::TSoundRecorder(const std::string& pluginPath, std::weak_ptr<TAddExternUploadItemInterface> uploader)
    : TRecorderBridge(pluginPath, QV_TONETRAP_FILE, std::move(uploader)) {
  registerProperty("wavDeviceNum", &TSoundRecorder::getWavDeviceNum);
  registerProperty("state", &TSoundRecorder::getState);
  registerProperty("errorInfo", &TSoundRecorder::getErrorInfo);
  registerProperty("filename", &TSoundRecorder::getFilename);
  registerMethod("init", &TSoundRecorder::init);
  registerMethod("wavDeviceDesc", &TSoundRecorder::wavDeviceDesc);
  registerMethod("start", &TSoundRecorder::start);
  registerMethod("stop", &TSoundRecorder::stop);
  registerMethod("pause", &TSoundRecorder::pause);
  registerMethod("closeAll", &TSoundRecorder::closeAll);
  registerMethod("upload", &TSoundRecorder::upload);
}

bool TSoundRecorder::bindOwnExports() {
  // The && chain stops at the first export that does not bind, so the later pointers stay null.
  return bind(initRecorder_, "initRecorder") && bind(recorderPause_, "recorderPause") &&
         bind(recorderGetDeviceNum_, "recorderGetDeviceNum") &&
         bind(recorderGetDeviceDescription_, "recorderGetDeviceDescription");
}

// Gives 0 devices when the recorder cannot be bound.
std::int32_t TSoundRecorder::getWavDeviceNum() { return bindRecorder() ? recorderGetDeviceNum_(handle_) : 0; }

// The module answers 0 for success.
bool TSoundRecorder::init(std::optional<FB::JSObjectPtr> options) {
  if (!bindRecorder()) return false;
  // Defaults for keys the page leaves out: size 0, recordtime 100, wavidx -1.
  InitKeys keys{{"size", {0}}, {"recordtime", {100}}, {"wavidx", {-1, true}}};
  if (!readInit(options, keys, "TSoundRecorder")) return false;
  // Values are passed in the export's order: encoding, record time, then device.
  return moduleAnswer(initRecorder_(handle_, keys["size"].value, keys["recordtime"].value, keys["wavidx"].value) == 0);
}

std::u16string TSoundRecorder::wavDeviceDesc(std::int32_t index) {
  return description(recorderGetDeviceDescription_, index);
}

// The bool from recorderPause_ goes straight to moduleAnswer.
bool TSoundRecorder::pause() { return bindRecorder() && moduleAnswer(recorderPause_(handle_)); }
