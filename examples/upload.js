// Upload a local file to the mail server in blocks, with progress.
//
//   build/dist/qvhost examples/upload.js EXCHANGE_URL FILE [BLOCK_BYTES] [COMPRESSION] [CHECK]
//
// EXCHANGE_URL is where the server takes uploads: the plug-in posts the query
// form to EXCHANGE_URL/query and the blocks to EXCHANGE_URL/block (with the
// reference server: http://127.0.0.1:PORT/mail/plain).  BLOCK_BYTES is the
// block size (default: the plug-in chooses), COMPRESSION the zlib level of
// each block (default: the plug-in's own setting, 0, which sends the blocks as
// they are; a level pays only on files that compress).  CHECK 0 leaves out
// the MD5 and SHA-1 check value that the server can compare with a file it
// already holds (default 1, as the plug-in starts).
//
// Prints the progress of the checksum pass and of the blocks, then
// "attachment <id>" naming the server's copy.  Exits 0 when the server holds
// the whole file, 1 otherwise (with one line on stderr saying why).

var exchange = host.args[0];
var file = host.args[1];
var blockSize = host.args.length > 2 ? Number(host.args[2]) : 0;
// Absent, the plug-in keeps its own setting.
var compression = host.args.length > 3 ? Number(host.args[3]) : undefined;
var checkValue = host.args.length > 4 ? host.args[4] !== '0' : true;

var STATES = { 1: 'checksum', 2: 'query', 3: 'upload' };
var lastShown = {};

function fail(message) {
  console.error('upload.js: ' + message);
  return host.exit(1);
}

function show(state, percent) {
  // One line per tenth is enough for a person watching.
  var tenth = Math.floor(percent / 10);
  if (lastShown[state] === tenth) return;
  lastShown[state] = tenth;
  console.log(STATES[state] + ' ' + percent + '%');
}

// The plug-in calls this on every change of state, later and on the main
// thread: (state, percent, item index).
function onProgress(state, percent, index) {
  var item = uploads.item(index);
  if (STATES[state]) return show(state, percent);
  if (state === 4 || state === 5) {
    // The item reports a block's percent as it leaves; the end is 100.
    if (state === 5) show(3, 100);
    console.log(state === 4 ? 'the server already held the whole file' : 'every byte is on the server');
    console.log('attachment ' + item.attachmentId);
    host.exit(0);
  } else if (state === 6) {
    fail('failed at step ' + percent + ': error ' + item.lastErrorNum + ' ' + item.lastErrorStr);
  }
}

var uploads = plugin.upload();

// host.exit ends the script at once, and with it the run.
function main() {
  if (host.args.length < 2) {
    console.log('usage: upload.js EXCHANGE_URL FILE [BLOCK_BYTES] [COMPRESSION] [CHECK]');
    return host.exit(64);
  }
  if (!host.fs.exists(file)) return fail('no such file: ' + file);
  if (!(blockSize >= 0 && blockSize % 1 === 0)) return fail('the block size must be a whole number of bytes: ' + host.args[2]);
  if (compression !== undefined && !(compression >= 0 && compression <= 9 && compression % 1 === 0))
    return fail('the compression level runs from 0 to 9: ' + host.args[3]);
  // Settings of the items added from now on; a key left out keeps the
  // manager's setting.
  var settings = {
    query: exchange + '/query',
    upload: exchange + '/block',
    blocksize: blockSize,
    netfolder: checkValue,
    notify: onProgress
  };
  if (compression !== undefined) settings.compress = compression;
  uploads.init(settings);

  // A page adds files through the open-file dialog; here the scripted user
  // picks the file before the dialog opens.
  host.user.openFiles([file]);
  var added = uploads.browser({ single: true });
  if (added.length !== 1) return fail('no file was added');
  var item = uploads.item(added[0]);
  console.log('uploading ' + item.name + ' (' + item.size_str + ' bytes, ' + item.contentType + ')');
  // The checksum pass runs first, on a worker thread; the blocks follow.
  item.start();
}

main();
