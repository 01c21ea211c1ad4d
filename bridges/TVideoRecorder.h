#pragma once
// TVideoRecorder: the page's video recorder over the video module: capture
// and sound devices, audio on or off, and a compress step that turns the
// recording into the AVI result.

#include <optional>
#include <string>

#include "bridges/TRecorderBridge.h"

class TVideoRecorder : public TRecorderBridge {
 public:
  TVideoRecorder(const std::string& pluginPath, std::weak_ptr<TAddExternUploadItemInterface> uploader);

  // Page members of its own.
  std::int32_t getWavDeviceNum();
  std::int32_t getCapDeviceNum();
  // {"wavidx": sound device, "capidx": capture device, "recordtime":
  // seconds, "size": window size 0-2}.
  bool init(std::optional<FB::JSObjectPtr> options);
  std::u16string wavDeviceDesc(std::int32_t index);
  std::u16string capDeviceDesc(std::int32_t index);
  bool enableAudio(bool enable);
  bool compress(bool withMethodSelect);

 private:
  bool bindOwnExports() override;

  int (*initRecorder_)(Handle, int capTime, int wndSize, int waveDeviceId, int capDeviceId) = nullptr;
  bool (*enableAudio_)(Handle, bool) = nullptr;
  bool (*recorderCompress_)(Handle, bool) = nullptr;
  int (*recorderGetWavDeviceNum_)() = nullptr;
  DescriptionFn* recorderGetWavDeviceDescription_ = nullptr;
  int (*recorderGetCapDeviceNum_)(Handle) = nullptr;
  DescriptionFn* recorderGetCapDeviceDescription_ = nullptr;
};
