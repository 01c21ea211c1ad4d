// Record video from a camera with the plug-in's video recorder
// ("videoRecord"), compress it and keep it.
//
//   build/dist/qvhost examples/record_video.js SECONDS OUT.avi
//
// Records SECONDS of video with sound from the first camera and microphone
// (here the page host's synthetic camera, which paints colour bars and the
// frame number), compresses it with the recorder's own codec and copies the
// AVI file to OUT.avi: the recorder deletes its files when it goes.  Exits
// 1 with one error line when recording fails, also when the take or the
// compressing fails on its way (a full temporary folder): a failed take goes
// back to state 1, a failed compress back to 3, and errorInfo says why.

// Video recorder states: 0 closed, 1 ready, 2 recording, 3 recorded,
// 4 compressing, 5 compressed.
const RECORDING = 2, RECORDED = 3, COMPRESSING = 4, COMPRESSED = 5;

const fail = (message) => {
  console.error(`record_video.js: ${message}`);
  host.exit(1);
};

const until = (test) =>
  new Promise((resolve) => {
    const look = () => (test() ? resolve() : setTimeout(look, 50));
    look();
  });

async function main() {
  const [seconds, out] = [Number(host.args[0]), host.args[1]];
  if (host.args.length !== 2 || !(seconds >= 1 && seconds <= 600)) {
    console.log('usage: record_video.js SECONDS OUT.avi   (SECONDS from 1 to 600)');
    return host.exit(64);
  }
  // A person would have a camera plugged in; the page host installs one.
  host.video.cameras(['Desk camera']);
  const recorder = plugin.videoRecord();
  if (recorder.capDeviceNum < 1) return fail('no camera');
  console.log(`camera: ${recorder.capDeviceDesc(0)}, microphone: ${recorder.wavDeviceDesc(0)}`);
  // Stops by itself after `recordtime` seconds; `size` 0 is the smallest
  // preview window.
  if (!recorder.init({ wavidx: 0, capidx: 0, recordtime: seconds, size: 0 }))
    return fail(`cannot open the camera: ${recorder.errorInfo}`);
  if (!recorder.start()) return fail(`cannot start: ${recorder.errorInfo}`);
  console.log(`recording for ${seconds} s`);
  // The take ends by its time limit: recorded, or back to ready when it
  // failed.
  await until(() => recorder.state !== RECORDING);
  if (recorder.state !== RECORDED) return fail(`recording failed: ${recorder.errorInfo}`);
  // false: the built-in codec, without asking the user.
  if (!recorder.compress(false)) return fail(`cannot compress: ${recorder.errorInfo}`);
  await until(() => recorder.state !== COMPRESSING);
  if (recorder.state !== COMPRESSED) return fail(`compressing failed: ${recorder.errorInfo}`);
  const path = recorder.filename;
  host.fs.write(out, host.fs.read(path));
  console.log(`recorded ${host.fs.size(out)} bytes into ${out}`);
  recorder.closeAll();
  return host.exit(0);
}

main();
