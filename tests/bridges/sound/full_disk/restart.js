// A take that fails when the temporary folder fills, then goes on once
// there is room again (restart.sh sets the scene):
//   restart.js ROOM FILLER OUT.wav
// ROOM is the bytes the folder had free, FILLER the file that takes the
// rest; the finished take is copied to OUT.wav.
const [room, filler, out] = [Number(host.args[0]), host.args[1], host.args[2]];
const RECORDING = 2, READY = 1, DONE = 4, BLOCK = 65;
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }
const until = (test) =>
  new Promise((resolve) => {
    const look = () => (test() ? resolve() : setTimeout(look, 50));
    look();
  });

async function main() {
  const sound = plugin.soundRecord();
  check(sound.init({ wavidx: 0, size: 0 }), 'init: ' + sound.errorInfo);
  check(sound.start(), 'start: ' + sound.errorInfo);
  await until(() => sound.state !== RECORDING);
  check(sound.state === READY, 'the full disk ends the take in state 1, not ' + sound.state);
  check(/^TTonetrap::HandleRecorder WriteFile Error,28,/.test(sound.errorInfo), sound.errorInfo);
  // The raw file of the take keeps every whole block the disk took.
  const temp = host.fs.tempDir();
  const raw = host.fs.list(temp).filter((name) => /^Snd.*\.tmp$/.test(name));
  check(raw.length === 1, 'one raw file: ' + raw);
  const kept = host.fs.read(temp + '/' + raw[0]);
  check(kept.length === Math.floor(room / BLOCK) * BLOCK, 'kept ' + kept.length + ' of ' + room + ' bytes');

  host.fs.write(filler, '');  // room again
  check(sound.start(), 'start again: ' + sound.errorInfo);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  check(sound.stop(), 'stop: ' + sound.errorInfo);
  await until(() => sound.state !== RECORDING);
  check(sound.state === DONE, 'done, not ' + sound.state + ': ' + sound.errorInfo);
  const wav = host.fs.read(sound.filename);
  check(wav.substr(60, kept.length) === kept, 'the first part leads the sound');
  host.fs.write(out, wav);
  console.log('first part ' + kept.length + ' bytes, the whole take ' + (wav.length - 60) + ' bytes');
  host.exit(0);
}

main();
