// Download a URL into a folder, continuing a partial download, and unpack it
// when it is a zip archive.
//
//   build/dist/qvhost examples/download.js URL FOLDER NAME [--resume KEY] [--unzip] [--size BYTES]
//
// The file arrives as FOLDER/NAME.  FOLDER's parent must exist.
//   --resume KEY  the server takes the number of bytes already held as the
//                 query parameter KEY (the reference server's is "pos"):
//                 the download then continues the partial file that an
//                 interrupted run left as FOLDER/NAME.qvtmp, and after a
//                 network failure this page starts it again, up to 3 times.
//   --unzip       the download is a zip archive: its entries are extracted
//                 into FOLDER and the archive is deleted.
//   --size BYTES  the expected size, for progress when the server announces
//                 no length.
// Exits 0 when the file (or the archive's content) is in place, 1 otherwise
// (with one line on stderr saying why).  With --unzip it ends by listing
// what was unpacked.

var args = host.args.slice(0);
var options = { resume: '', unzip: false, size: 0 };
var positional = [];
while (args.length) {
  var arg = args.shift();
  if (arg === '--resume') options.resume = args.shift();
  else if (arg === '--unzip') options.unzip = true;
  else if (arg === '--size') options.size = Number(args.shift());
  else positional.push(arg);
}
var url = positional[0], folder = positional[1], name = positional[2];

function fail(message) {
  console.error('download.js: ' + message);
  return host.exit(1);
}

// The files under a folder, with their sizes, as a person would look.
function filesUnder(path, prefix, out) {
  var names = host.fs.list(path);
  for (var i = 0; i < names.length; ++i) {
    var name = names[i];
    if (name.charAt(name.length - 1) === '/') filesUnder(path + '/' + name.slice(0, -1), prefix + name, out);
    else out.push(prefix + name + ' (' + host.fs.size(path + '/' + name) + ' bytes)');
  }
  return out;
}

var MiB = 1024 * 1024;
var retriesLeft = options.resume ? 3 : 0;
var shownMiB = -1;
var shownUnpacking = -1;

// Called by the plug-in on the main thread: (state, percent, item number).
function onProgress(state, percent, number) {
  var item = downloads.item(number);
  if (state === 3) {
    // The percent counts against the length the server announced for this
    // request, which after a resume is only the rest: show bytes instead.
    var mib = Math.floor(item.downloadSize / MiB / 8) * 8;
    if (mib !== shownMiB) {
      shownMiB = mib;
      console.log('received ' + (item.downloadSize / MiB).toFixed(1) + ' MiB');
    }
  } else if (state === 1) {
    if (percent !== shownUnpacking) console.log('unpacking ' + percent + '%');
    shownUnpacking = percent;
  } else if (state === 4) {
    if (!options.unzip) {
      console.log('received 100%: ' + item.downloadSize_str + ' bytes in ' + folder + '/' + name);
      return host.exit(0);
    }
    if (shownUnpacking !== 100) console.log('unpacking 100%');
    var files = filesUnder(folder, '', []);
    console.log('unpacked ' + item.downloadSize_str + ' bytes of archive into ' + folder + ': ' + files.length +
                (files.length === 1 ? ' file' : ' files'));
    for (var i = 0; i < files.length; ++i) console.log('  ' + files[i]);
    host.exit(0);
  } else if (state === 6) {
    console.error('download.js: failed at step ' + percent + ': error ' + item.lastErrorNum + ' ' + item.lastErrorStr);
    // A broken connection: what arrived stays on disk, and a resumed start
    // asks the server only for the rest.  An answer longer than --size
    // would only come again.
    if (item.lastErrorStr === 'query net error' && retriesLeft-- > 0) {
      console.log('starting again from ' + item.downloadSize_str + ' bytes');
      item.start();
      return;
    }
    host.exit(1);
  }
}

var downloads = plugin.download();

// host.exit ends the script at once, and with it the run.
function main() {
  if (positional.length !== 3 || options.resume === undefined || !(options.size >= 0)) {
    console.log('usage: download.js URL FOLDER NAME [--resume KEY] [--unzip] [--size BYTES]');
    return host.exit(64);
  }
  downloads.init({ notify: onProgress, blocksize: MiB });

  // A page asks the user for a download folder once; the scripted user
  // answers the folder dialog with FOLDER.
  host.user.folder(folder);
  var folderNumber = downloads.createFolder('Save downloads in');
  if (folderNumber === 0) return fail('no folder chosen');

  var request = { url: url, folder: folderNumber, name: name, size: options.size };
  if (options.resume) request.resume = options.resume;
  if (options.unzip) request.unzip = true;
  var number = downloads.add(request);
  if (number === 0) return fail('the download could not be set up in ' + folder + ' (does its parent exist?)');
  console.log('downloading ' + url);
  downloads.item(number).start();
}

main();
