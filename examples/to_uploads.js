// A screenshot or a voice recording handed to the uploads and sent to the
// mail server, as a page attaches what the user captured or recorded.
//
//   build/dist/qvhost examples/to_uploads.js EXCHANGE_URL capture|sound
//
// "capture": the user (played by the page host) drags a region and presses
// Enter; "sound": two seconds from the microphone.  The result file becomes
// an upload item through the capture or recorder object's upload(), and is
// sent in blocks to EXCHANGE_URL (as in upload.js).  Prints the attachment
// id; exits 1 when a step fails.

const fail = (message) => {
  console.error(`to_uploads.js: ${message}`);
  host.exit(1);
};

const until = (test) =>
  new Promise((resolve) => {
    const look = () => (test() ? resolve() : setTimeout(look, 50));
    look();
  });

// The result file of the chosen job, and the object whose upload() hands
// it over.  The object must stay alive until the upload is done: a
// recorder deletes its files when it goes.
async function produce(kind) {
  if (kind === 'capture') {
    const snapdeck = plugin.snapDeck();
    if (!snapdeck.supportCapture) throw new Error('the capture module is not beside the plug-in');
    host.input.drag(200, 150, 520, 390);
    host.input.key('Enter');
    if (!snapdeck.capture({ nodialog: true })) throw new Error('the capture was cancelled');
    return snapdeck;
  }
  const recorder = plugin.soundRecord();
  if (!recorder.init({ wavidx: 0, recordtime: 2 }) || !recorder.start()) throw new Error(recorder.errorInfo);
  await until(() => recorder.state === 4);
  return recorder;
}

async function main() {
  const [exchange, kind] = host.args;
  if (!exchange || (kind !== 'capture' && kind !== 'sound')) {
    console.log('usage: to_uploads.js EXCHANGE_URL capture|sound');
    return host.exit(64);
  }
  const uploads = plugin.upload();
  // Items handed over take the manager's settings of the moment.
  uploads.init({
    query: `${exchange}/query`,
    upload: `${exchange}/block`,
    notify: (state, percent, index) => {
      const item = uploads.item(index);
      if (state === 4 || state === 5) {
        console.log(`attachment ${item.attachmentId}`);
        host.exit(0);
      } else if (state === 6) {
        fail(`the upload failed at step ${percent}: ${item.lastErrorNum} ${item.lastErrorStr}`);
      }
    },
  });
  const producer = await produce(kind);
  const [index] = producer.upload();
  if (index === undefined) return fail('nothing to upload');
  const item = uploads.item(index);
  console.log(`uploading ${item.name} (${item.size} bytes, ${item.contentType})`);
  globalThis.keepAlive = producer;
  item.start();
}

main().catch((e) => fail(e.message));
