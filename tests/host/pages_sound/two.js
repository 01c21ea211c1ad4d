// Two voice messages recorded side by side, one at 8000 and one at 44100
// samples a second, each recorder waking on its own microphone's buffers.
// Both stop at once and each WAV file holds its own take: whole 65-byte
// blocks, its own rate, a 'fact' chunk counting 320 samples a block, and a
// name of its own in the temporary folder.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }
function dword(bytes, at) {
  return bytes[at] + bytes[at + 1] * 0x100 + bytes[at + 2] * 0x10000 + bytes[at + 3] * 0x1000000;
}
function text(bytes, at) { return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]); }
// Calls `then` once every recorder is in `state`.
function when(recorders, state, then) {
  if (recorders.every(function (r) { return r.state === state; })) { then(); return; }
  setTimeout(function () { when(recorders, state, then); }, 20);
}

host.sound.microphones(['Desk microphone']);
host.sound.tone(700);
var takes = [{ recorder: plugin.soundRecord(), size: 0, rate: 8000 },
             { recorder: plugin.soundRecord(), size: 3, rate: 44100 }];
var recorders = takes.map(function (t) { return t.recorder; });
takes.forEach(function (t) {
  check(t.recorder.init({ wavidx: 0, size: t.size }) === true, 'init ' + t.rate + ': ' + t.recorder.errorInfo);
});
recorders.forEach(function (r) { check(r.start() === true, 'start: ' + r.errorInfo); });

when(recorders, 2, function () {
  setTimeout(function () {
    recorders.forEach(function (r) { check(r.stop() === true, 'stop: ' + r.errorInfo); });
    when(recorders, 4, finished);
  }, 1500);
});

function checkTake(t) {
  var path = t.recorder.filename;
  check(/\/Snd[0-9A-F]{4}1\.wav$/.test(path), 'a fresh name: ' + path);
  var head = host.fs.bytes(path, 0, 60);
  check(text(head, 0) === 'RIFF' && text(head, 8) === 'WAVE', t.rate + ': a RIFF WAVE file');
  check(dword(head, 24) === t.rate, t.rate + ': rate ' + dword(head, 24));
  var data = dword(head, 56);
  var samples = dword(head, 48);
  check(data > 0 && data % 65 === 0, t.rate + ': whole blocks: ' + data);
  check(samples === data / 65 * 320, t.rate + ': fact ' + samples + ' for ' + data + ' bytes');
  check(host.fs.size(path) === 60 + data + data % 2, t.rate + ': size ' + host.fs.size(path));
  return path;
}

function finished() {
  var paths = takes.map(checkTake);
  check(paths[0] !== paths[1], 'two files: ' + paths.join(' '));
  var indices = recorders.map(function (r) { return r.upload()[0]; });
  check(indices[0] !== indices[1], 'two uploads: ' + JSON.stringify(indices));
  recorders.forEach(function (r) { check(r.closeAll() === true && r.state === 0, 'closed again'); });
  console.log('two ok');
  host.exit(0);
}
