// A video recording made through the page's video recorder object,
// compressed and handed to the uploads.  The page host's camera and sound
// input are synthetic; a one-second recording ends by its time limit.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

host.video.cameras(['Desk camera']);
var recorder = plugin.videoRecord();
check(Object.keys(recorder).join(',') ===
      'wavDeviceNum,capDeviceNum,state,errorInfo,filename,init,wavDeviceDesc,capDeviceDesc,start,stop,enableAudio,' +
      'compress,closeAll,upload', 'members: ' + Object.keys(recorder).join(','));
check(recorder.capDeviceNum >= 1 && recorder.capDeviceDesc(0) !== '', 'a camera');
check(recorder.stop() === false && recorder.errorInfo === 'Invalid VDO State in Stop,0', 'stop before init: ' +
      recorder.errorInfo);
check(recorder.init({ wavidx: 0 }) === false, 'init needs the camera');
check(recorder.init({ wavidx: 0, capidx: 0, recordtime: 1, size: 0 }) === true, 'init: ' + recorder.errorInfo);
check(recorder.start() === true, 'start: ' + recorder.errorInfo);

function when(state, then) {
  return function wait() {
    if (recorder.state !== state) { setTimeout(wait, 20); return; }
    then();
  };
}

when(3, function () {
  check(recorder.filename === '' && recorder.upload().length === 0, 'no result before compressing');
  check(recorder.compress(false) === true, 'compress: ' + recorder.errorInfo);
  when(5, function () {
    var path = recorder.filename;
    check(/\.avi$/.test(path) && host.fs.exists(path) && host.fs.size(path) > 0, 'an AVI file: ' + path);
    var indices = recorder.upload();
    check(indices.length === 1 && plugin.upload().item(indices[0]).name === path, 'uploaded');
    check(recorder.closeAll() === true && recorder.state === 0, 'closed again');
    console.log('video ok');
    host.exit(0);
  })();
})();
