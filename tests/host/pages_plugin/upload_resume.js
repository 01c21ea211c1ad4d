// An upload driven from the page: progress through the notify callback, a
// stop while a block is on its way, and a start again that continues from
// the offset the server reports.  The server never answers the second block
// of an attachment ("hang_at_second_block"), so the stop always meets a
// block in flight.  The page stops only once the server has noted that it
// holds that block: a stop before the request left would leave the server
// to hold the resumed upload's first block instead.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var work = host.args[0], url = host.args[1], store = host.args[2];
var exchange = url + '/mail/hang_at_second_block';

// 300,000 bytes, partly compressible, so some blocks go deflated.
var pieces = [];
for (var i = 0; i < 300000; ++i) pieces.push(String.fromCharCode(i % 3 === 0 ? (i * 7919 >> 5) & 0xff : 0x41));
var bytes = pieces.join('');
var file = work + '/upload-\u00e9t\u00e9.bin';
host.fs.write(file, bytes);

var BLOCK = 65536;
var phase = 'first';
var trace = { first: [], second: [] };
var item;

function notify(state, percent, index) {
  check(index === 0, 'index of the item: ' + index);
  trace[phase].push(state + ':' + percent);
  if (phase === 'first' && state === 3 && percent > 0) {
    stopOnceTheServerHoldsTheBlock();
  } else if (phase === 'first' && state === 6) {
    check(percent === 6 && item.lastErrorNum === 2 && item.lastErrorStr === 'User beak',
          'the stopped block ends the run: ' + percent + ' ' + item.lastErrorNum + ' ' + item.lastErrorStr);
    phase = 'second';
    item.start();
    // The checksums and the attachment id are known: straight to the query.
    check(item.state === 2, 'a start again goes straight to the query, state ' + item.state);
  } else if (phase === 'second' && (state === 5 || state === 6)) {
    finish(state);
  }
}

// The second block is on its way and will never be answered.
function stopOnceTheServerHoldsTheBlock() {
  var log = store + '/att1.log';
  if (!host.fs.exists(log) || host.fs.read(log).indexOf('hang offset=' + BLOCK) < 0) {
    setTimeout(stopOnceTheServerHoldsTheBlock, 5);
    return;
  }
  item.stop();
  check(item.state === 7, 'stopped at once, state ' + item.state);
}

function finish(state) {
  check(state === 5, 'second run ends with every byte on the server: ' + trace.second.join(' ') +
        ' error ' + item.lastErrorNum + ' ' + item.lastErrorStr);
  check(trace.first[0] === '1:1' && trace.first.indexOf('1:100') > 0, 'checksum pass reported: ' + trace.first.join(' '));
  check(trace.first.indexOf('3:0') > 0, 'first block reported at 0%: ' + trace.first.join(' '));
  // No checksum pass the second time, and the first block sent again starts
  // where the server's copy ended: after the one block it had taken.
  var resumedAt = Math.floor(BLOCK * 100 / bytes.length);
  check(trace.second[0] === '3:' + resumedAt, 'resumed from the server\'s offset: ' + trace.second.join(' '));
  for (var k = 1; k < trace.second.length; ++k)
    check(+trace.second[k].split(':')[1] >= +trace.second[k - 1].split(':')[1], 'progress only grows: ' + trace.second.join(' '));

  var id = item.attachmentId;
  check(id === 'att1', 'attachment id ' + id);
  check(host.fs.read(store + '/' + id + '.data') === bytes, 'the server\'s copy equals the file');
  var log = host.fs.read(store + '/' + id + '.log');
  check(log.split('offset=0 ').length === 2, 'the first block was sent once: ' + log);
  check(log.indexOf('offset=' + BLOCK + ' ') >= 0, 'the second block was sent after the restart: ' + log);
  check(log.indexOf('deflate=1') >= 0, 'compressible blocks went deflated: ' + log);
  console.log('upload resume ok: ' + trace.first.join(' ') + ' | ' + trace.second.join(' '));
  host.exit(0);
}

var uploads = plugin.upload();
uploads.init({ query: exchange + '/query', upload: exchange + '/block', blocksize: BLOCK, compress: 6, notify: notify });
host.user.openFiles([file]);
var added = uploads.browser();
check(added.length === 1 && added[0] === 0, 'one item added: ' + added);
item = uploads.item(0);
check(item.name === file && item.size === bytes.length, 'the item names the file: ' + item.name + ' ' + item.size);
item.start();
check(item.state === 1, 'the checksum pass starts, state ' + item.state);
