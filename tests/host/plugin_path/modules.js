// The modules beside the plug-in load whatever name the plug-in was loaded
// by (a link to it, a relative path): each bridge reaches its module.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

check(plugin.snapDeck().supportCapture === true, 'the capture module');
var sound = plugin.soundRecord();
check(sound.stop() === false && sound.errorInfo === 'TTonetrap::StopRecord Invalid State,0',
      'the sound module: ' + sound.errorInfo);
var video = plugin.videoRecord();
check(video.stop() === false && video.errorInfo === 'Invalid VDO State in Stop,0', 'the video module: ' + video.errorInfo);
console.log('modules found');
