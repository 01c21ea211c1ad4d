#pragma once
// TSoundRecorder: the page's voice recorder over the sound module: one
// device list, takes that can be paused and resumed, a WAV result.

#include <optional>
#include <string>

#include "bridges/TRecorderBridge.h"

class TSoundRecorder : public TRecorderBridge {
 public:
  TSoundRecorder(const std::string& pluginPath, std::weak_ptr<TAddExternUploadItemInterface> uploader);

  // Page members of its own.
  std::int32_t getWavDeviceNum();
  // {"wavidx": device, "size": encoding 0-3, "recordtime": seconds}.
  bool init(std::optional<FB::JSObjectPtr> options);
  std::u16string wavDeviceDesc(std::int32_t index);
  bool pause();

 private:
  bool bindOwnExports() override;

  int (*initRecorder_)(Handle, int encodeType, int recordTime, int deviceId) = nullptr;
  bool (*recorderPause_)(Handle) = nullptr;
  int (*recorderGetDeviceNum_)(Handle) = nullptr;
  DescriptionFn* recorderGetDeviceDescription_ = nullptr;
};
