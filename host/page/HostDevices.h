#pragma once
// The synthetic devices the plug-in's recorders find: host.video.cameras
// installs video capture drivers that paint a test pattern (at most ten;
// [] for none), host.sound.microphones names the waveform input devices
// ([] for none) and host.sound.tone sets what every one of them hears from
// then on (0 to 20000 Hz; 0 is silence).

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

JSObjectRef makeVideoObject(JSContextRef ctx);
JSObjectRef makeSoundObject(JSContextRef ctx);

}  // namespace qvhost
