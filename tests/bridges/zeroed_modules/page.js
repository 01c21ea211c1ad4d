// Every module beside the plug-in is either damaged ("missing": each
// bridge gives its empty results, as for a module that is not there) or
// whole ("present"); either way the page goes on to its end.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var present = host.args[0] === 'present';
var capture = plugin.snapDeck();
check(capture.supportCapture === present && capture.supportClipboard === present, 'the capture module');
var sound = plugin.soundRecord();
check(sound.stop() === false, 'the sound module');
check(sound.errorInfo === (present ? 'TTonetrap::StopRecord Invalid State,0' : ''), 'sound: ' + sound.errorInfo);
var video = plugin.videoRecord();
check(video.stop() === false, 'the video module');
check(video.errorInfo === (present ? 'Invalid VDO State in Stop,0' : ''), 'video: ' + video.errorInfo);
// The rest of the plug-in is unharmed.
var md5 = plugin.mycrc(1);
md5.update_str('abc');
md5.finish();
check(md5.result() === '900150983cd24fb0d6963f7d28e17f72', 'the checksum: ' + md5.result());
console.log('page went on');
