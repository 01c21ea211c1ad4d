// A voice message recorded in two parts, as a page drives it: started,
// paused, resumed and stopped.  Pause and stop act on what the microphone
// has given so far, and the WAV file holds the whole 65-byte blocks of both
// parts, its 'fact' chunk counting their samples (320 a block) at 11025 Hz.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }
function dword(bytes, at) {
  return bytes[at] + bytes[at + 1] * 0x100 + bytes[at + 2] * 0x10000 + bytes[at + 3] * 0x1000000;
}
function text(bytes, at) { return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]); }
// Calls `then` once the recorder reaches `state`.
function when(state, then) {
  if (recorder.state === state) { then(); return; }
  setTimeout(function () { when(state, then); }, 20);
}

var recorder = plugin.soundRecord();
host.sound.microphones(['Desk microphone']);
host.sound.tone(440);
check(recorder.init({ wavidx: 0, size: 1, recordtime: 100 }) === true, 'init: ' + recorder.errorInfo);
check(recorder.start() === true, 'start: ' + recorder.errorInfo);

setTimeout(function () {
  check(recorder.pause() === true, 'pause: ' + recorder.errorInfo);
  when(3, function () {
    check(recorder.filename === '' && recorder.upload().length === 0, 'no result while paused');
    check(recorder.stop() === false, 'a paused take is not stopped');
    check(/StopRecord Invalid State,3$/.test(recorder.errorInfo), 'why: ' + recorder.errorInfo);
    check(recorder.start() === true, 'resume: ' + recorder.errorInfo);
    setTimeout(function () {
      check(recorder.stop() === true, 'stop: ' + recorder.errorInfo);
      when(4, finished);
    }, 1300);
  });
}, 700);

function finished() {
  var path = recorder.filename;
  check(/\/Snd[0-9A-F]{4}1\.wav$/.test(path), 'a WAV file under a fresh name: ' + path);
  var head = host.fs.bytes(path, 0, 60);
  check(text(head, 0) === 'RIFF' && text(head, 8) === 'WAVE', 'a RIFF WAVE file');
  check(text(head, 40) === 'fact' && text(head, 52) === 'data', 'fact then data');
  check(dword(head, 24) === 11025, 'rate: ' + dword(head, 24));
  var data = dword(head, 56);
  var samples = dword(head, 48);
  check(data > 0 && data % 65 === 0, 'whole blocks: ' + data);
  check(samples === data / 65 * 320, 'fact ' + samples + ' for ' + data + ' bytes');
  check(host.fs.size(path) === 60 + data + data % 2, 'size: ' + host.fs.size(path));
  check(recorder.closeAll() === true && recorder.state === 0, 'closed again');
  console.log('pause ok: ' + samples + ' samples');
  host.exit(0);
}
