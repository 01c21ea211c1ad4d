// Streams through the browser: a local file arrives whole; a missing file
// and a request without a network stack fail cleanly; closing leaves the
// loop idle.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var dir = host.args[0];
var path = dir + '/stream-source.bin';
var block = [];
for (var i = 0; i < 1000; ++i) block.push(String.fromCharCode((i * 7) & 0xff));
// Several of the host's 64 KiB blocks.
var bytes = new Array(201).join(block.join(''));
host.fs.write(path, bytes);
check(host.fs.exists(path), 'file written');
check(host.fs.read(path) === bytes, 'file read back');

var pending = 3;
function done() { if (--pending === 0) { console.log('streams ok'); host.exit(0); } }

plugin.fetch('file://' + path, function (ok, body) {
  check(ok === true, 'local file fetched');
  check(body.length === 200000, 'whole body, got ' + body.length);
  done();
});
plugin.fetch('file://' + dir + '/missing.bin', function (ok, body) {
  check(ok === false && body === '', 'missing file fails');
  done();
});
plugin.post('http://127.0.0.1:9/upload', 'a=1', function (ok, body) {
  check(ok === false && body === '', 'no network: the request fails');
  done();
});
