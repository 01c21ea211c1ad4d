// A voice recording made through the page's sound recorder object, handed to
// the uploads.  The page host's input device hears a tone in real time.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var recorder = plugin.soundRecord();
check(Object.keys(recorder).join(',') ===
      'wavDeviceNum,state,errorInfo,filename,init,wavDeviceDesc,start,stop,pause,closeAll,upload',
      'members: ' + Object.keys(recorder).join(','));
host.sound.microphones(['Desk microphone', 'Headset']);
host.sound.tone(1000);
check(recorder.wavDeviceNum === 2, 'two devices: ' + recorder.wavDeviceNum);
check(recorder.wavDeviceDesc(1) === 'Headset', 'a device name: ' + recorder.wavDeviceDesc(1));
check(recorder.wavDeviceDesc(2) === '', 'no third device');
check(recorder.init() === false, 'init needs an object');
check(recorder.init({ size: 1 }) === false, 'init needs the device');
check(recorder.state === 0, 'closed: ' + recorder.state);
check(recorder.init({ wavidx: 0, recordtime: 1 }) === true, 'init: ' + recorder.errorInfo);
check(recorder.state === 1, 'ready: ' + recorder.state);
check(recorder.filename === '' && recorder.upload().length === 0, 'no result yet');
check(recorder.start() === true, 'start: ' + recorder.errorInfo);

function whenDone() {
  if (recorder.state !== 4) { setTimeout(whenDone, 20); return; }
  var path = recorder.filename;
  check(/\.wav$/.test(path) && host.fs.exists(path), 'a WAV file: ' + path);
  var indices = recorder.upload();
  check(indices.length === 1, 'uploaded: ' + JSON.stringify(indices));
  check(plugin.upload().item(indices[0]).name === path, 'the upload item is the result file');
  check(recorder.closeAll() === true && recorder.state === 0, 'closed again');
  console.log('sound ok');
  host.exit(0);
}
whenDone();
