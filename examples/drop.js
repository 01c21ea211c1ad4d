// Files dropped onto the page become uploads: the page switches file drop
// on, listens for the drop, and sends each dropped file to the server.
//
//   build/dist/qvhost examples/drop.js EXCHANGE_URL FILE...
//
// The page host plays the user dragging FILEs from a file manager onto the
// page.  EXCHANGE_URL is as in upload.js (the reference server's
// http://127.0.0.1:PORT/mail/plain).  Prints each dropped file's upload
// item and its attachment id once the server holds it; exits 1 when an
// upload fails.

const fail = (message) => {
  console.error(`drop.js: ${message}`);
  host.exit(1);
};

const [exchange, ...files] = host.args;
const uploads = plugin.upload();
let pending = 0;

// (state, percent, item index), later, on the main thread.
function onProgress(state, percent, index) {
  const item = uploads.item(index);
  if (state === 4 || state === 5) {
    console.log(`item ${index}: on the server as attachment ${item.attachmentId}`);
    if (--pending === 0) host.exit(0);
  } else if (state === 6) {
    fail(`item ${index} failed at step ${percent}: error ${item.lastErrorNum} ${item.lastErrorStr}`);
  }
}

function main() {
  if (!exchange || files.length === 0) {
    console.log('usage: drop.js EXCHANGE_URL FILE...');
    return host.exit(64);
  }
  for (const file of files) if (!host.fs.exists(file)) return fail(`no such file: ${file}`);
  // Dropped files become items with the settings of the moment.
  uploads.init({ query: `${exchange}/query`, upload: `${exchange}/block`, notify: onProgress });
  plugin.EnableDropFiles = true;
  // The event comes after the drop, with the new items' indices.
  plugin.addEventListener('onDropFiles', (indices) => {
    for (const index of indices) {
      const item = uploads.item(index);
      console.log(`item ${index}: ${item.name} (${item.size} bytes, ${item.contentType})`);
      ++pending;
      item.start();
    }
  });
  if (!host.dropFiles(files)) return fail('nothing took the drop');
}

main();
