// Record sound from a microphone with the plug-in's sound recorder
// ("soundRecord") and keep the recording.
//
//   build/dist/qvhost examples/record_sound.js SECONDS OUT.wav
//
// Records SECONDS of sound (GSM 6.10 in a WAV file) from the first input
// device: here the page host's synthetic microphone, which hears a tone.
// The recorder deletes its file when it goes (at the latest when the page
// ends), so the page copies it to OUT.wav.  Exits 1 with one error line when
// OUT.wav's folder is not there (before recording), or when recording
// fails, also when the take fails on its way (a full temporary folder): the
// recorder then goes back to state 1 and says why in errorInfo.

// Sound recorder states: 0 closed, 1 ready, 2 recording, 3 paused, 4 done.
const RECORDING = 2, DONE = 4;

const fail = (message) => {
  console.error(`record_sound.js: ${message}`);
  host.exit(1);
};

// Resolves once test() holds, looking every 50 ms: the recorder records on
// a thread of its own, and the page learns of its progress by its state.
const until = (test) =>
  new Promise((resolve) => {
    const look = () => (test() ? resolve() : setTimeout(look, 50));
    look();
  });

async function main() {
  const [seconds, out] = [Number(host.args[0]), host.args[1]];
  if (host.args.length !== 2 || !(seconds >= 1 && seconds <= 600)) {
    console.log('usage: record_sound.js SECONDS OUT.wav   (SECONDS from 1 to 600)');
    return host.exit(64);
  }
  // OUT.wav's folder must be there, and OUT.wav no folder, before a take
  // is recorded that could not be kept.
  const isFolder = (path) => {
    try {
      host.fs.list(path);
      return true;
    } catch (e) {
      return false;
    }
  };
  const folder = out.includes('/') ? out.slice(0, out.lastIndexOf('/')) || '/' : '.';
  if (!isFolder(folder)) return fail(`cannot keep the recording in ${out}: no folder ${folder}`);
  if (isFolder(out)) return fail(`cannot keep the recording in ${out}: it is a folder`);
  host.sound.tone(440);
  const recorder = plugin.soundRecord();
  if (recorder.wavDeviceNum < 1) return fail('no microphone');
  console.log(`microphone: ${recorder.wavDeviceDesc(0)}`);
  // Device 0, stopping by itself after `recordtime` seconds.
  if (!recorder.init({ wavidx: 0, recordtime: seconds })) return fail(`cannot open the microphone: ${recorder.errorInfo}`);
  if (!recorder.start()) return fail(`cannot start: ${recorder.errorInfo}`);
  console.log(`recording for ${seconds} s`);
  // The take ends by itself: done, or back to ready when it failed.
  await until(() => recorder.state !== RECORDING);
  if (recorder.state !== DONE) return fail(`recording failed: ${recorder.errorInfo}`);
  const path = recorder.filename;
  if (!path) return fail(`no recording: ${recorder.errorInfo}`);
  host.fs.write(out, host.fs.read(path));
  console.log(`recorded ${host.fs.size(out)} bytes into ${out}`);
  recorder.closeAll();
  return host.exit(0);
}

main();
