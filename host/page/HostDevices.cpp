#include "host/page/HostDevices.h"

#include <string>
#include <utility>
#include <vector>

#include "host/page/HostArguments.h"
#include "host/script/JsObject.h"
#include "host/script/ScriptError.h"
#include "platform/media/CaptureDrivers.h"
#include "platform/media/WaveInDevices.h"

namespace qvhost {

namespace {

// host.video.cameras(names): the video capture drivers installed, each
// painting the synthetic test pattern; [] for none.
JSValueRef videoCameras(NativeCall& call) {
  std::vector<media::CaptureDriver> drivers;
  for (std::u16string& name : pathList(call, 0)) drivers.push_back(media::CaptureDrivers::synthetic(std::move(name)));
  if (drivers.size() > media::CaptureDrivers::kMaxDrivers) raise(ErrorKind::RangeError, "at most ten cameras");
  media::CaptureDrivers::install(std::move(drivers));
  return call.undefined();
}

// host.sound.microphones(names): the waveform input devices by name; []
// for none.  host.sound.tone(hertz): what every device hears from then on;
// 0 is silence.
JSValueRef soundMicrophones(NativeCall& call) {
  media::WaveInDevices::setDevices(pathList(call, 0));
  return call.undefined();
}

JSValueRef soundTone(NativeCall& call) {
  const double hertz = call.number(0);
  if (!(hertz >= 0 && hertz <= 20000)) raise(ErrorKind::RangeError, "a tone runs from 0 to 20000 Hz");
  media::WaveInDevices::setTone(hertz);
  return call.undefined();
}

}  // namespace

JSObjectRef makeVideoObject(JSContextRef ctx) { return makeObject(ctx, {{"cameras", native<videoCameras>}}); }

JSObjectRef makeSoundObject(JSContextRef ctx) {
  return makeObject(ctx, {{"microphones", native<soundMicrophones>}, {"tone", native<soundTone>}});
}

}  // namespace qvhost
