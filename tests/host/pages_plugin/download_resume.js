// A download driven from the page: a stop while data trickles in, then a
// start again that asks the server for the rest by the resume key and
// appends it to the partial temporary file.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var work = host.args[0], url = host.args[1], store = host.args[2];

var pieces = [];
for (var i = 0; i < 80000; ++i) pieces.push(String.fromCharCode((i * 31 + (i >> 8)) & 0xff));
var bytes = pieces.join('');
host.fs.write(store + '/source.bin', bytes);

var folder = work + '/into';
var target = folder + '/copy \u00e9.bin';
var phase = 'first';
var trace = { first: [], second: [] };
var heldAtStop = 0;
var item;

function notify(state, percent, number) {
  check(number === 1, 'number of the item: ' + number);
  trace[phase].push(state + ':' + percent);
  if (phase === 'first' && state === 3 && item.downloadSize >= 8192 && item.state === 3) {
    item.stop();
    check(item.state === 7, 'stopped at once, state ' + item.state);
  } else if (phase === 'first' && state === 6) {
    check(percent === 2 && item.lastErrorNum === 2 && item.lastErrorStr === 'User beak',
          'the closed request ends the run: ' + percent + ' ' + item.lastErrorNum + ' ' + item.lastErrorStr);
    // What arrived stays in the temporary file beside the target.
    var partial = host.fs.read(target + '.qvtmp');
    heldAtStop = partial.length;
    check(heldAtStop >= 8192 && heldAtStop < bytes.length, 'a partial temporary file: ' + heldAtStop);
    check(partial === bytes.substring(0, heldAtStop), 'the partial file holds the first bytes');
    check(!host.fs.exists(target), 'no target before the download completes');
    phase = 'second';
    item.start();
    check(item.state === 6 && item.percent === 0 && item.lastErrorNum === 0, 'start clears the error');
  } else if (phase === 'second' && state === 3 && trace.second.length === 1) {
    check(item.downloadSize > heldAtStop, 'the count goes on from the bytes on disk: ' + item.downloadSize);
  } else if (phase === 'second' && (state === 4 || state === 6)) {
    finish(state);
  }
}

function finish(state) {
  check(state === 4, 'the second run completes: ' + trace.second.join(' ') + ' error ' + item.lastErrorNum +
        ' ' + item.lastErrorStr);
  check(item.downloadSize === bytes.length, 'received in all: ' + item.downloadSize);
  // Had the server sent the whole file again, it would follow the partial
  // part and the copy would be too long.
  check(host.fs.read(target) === bytes, 'the target equals the source');
  check(!host.fs.exists(target + '.qvtmp'), 'the temporary file became the target');
  console.log('download resume ok: stopped at ' + heldAtStop + ' bytes; ' + trace.first.length + ' + ' +
              trace.second.length + ' notifications');
  host.exit(0);
}

var downloads = plugin.download();
downloads.init({ notify: notify });
host.user.folder(folder);
check(downloads.createFolder('Save downloads in') === 1, 'the chosen folder is number 1');
// "slow" makes the server trickle the file, so the stop meets it midway.
var number = downloads.add({ url: url + '/download/stored/source.bin?slow=1', folder: 1, name: 'copy \u00e9.bin',
                             resume: 'pos' });
check(number === 1, 'first item: ' + number);
item = downloads.item(number);
check(item.name === 'copy \u00e9.bin' && item.state === 0, 'a new item: ' + item.name + ' ' + item.state);
item.start();
