// Failures crossing between the page and the plug-in: a member's own error
// reaches the page as an exception with its text; a page function that
// throws inside a member's call fails that call and changes nothing; a
// notify callback that throws is reported by the browser and the transfer
// goes on.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var work = host.args[0], url = host.args[1], store = host.args[2];

function thrown(call) {
  try { call(); } catch (e) { return e; }
  return null;
}

var crc = plugin.mycrc(1);
var e = thrown(function () { crc.update_blob({}, 4); });
check(e instanceof Error && e.message === 'object does not have property length', 'member error text: ' + e);
e = thrown(function () { crc.update_blob({ length: 3 }, 4); });
check(e instanceof Error && e.message === 'object does not have property getBytes', 'member error text: ' + e);

// The page's own exception inside "getBytes": the call fails, nothing is fed.
var asked = 0;
e = thrown(function () {
  crc.update_blob({ length: 8, getBytes: function () { if (++asked === 2) throw new Error('page side'); return [1, 2, 3, 4]; } }, 4);
});
check(e instanceof Error, 'a throwing page function fails the member: ' + e);
check(asked === 2, 'no call after the one that threw: ' + asked);
crc.finish();
check(crc.result() === 'd41d8cd98f00b204e9800998ecf8427e', 'nothing was fed: ' + crc.result());

// A notify callback that throws on every call: the download still
// completes; the page watches its state.
host.fs.write(store + '/small.bin', 'twelve bytes');
var downloads = plugin.download();
host.user.folder(work + '/into');
var folder = downloads.createFolder('Save in');
var notified = 0;
var number = downloads.add({ url: url + '/download/stored/small.bin', folder: folder, name: 'small.bin',
                             notify: function () { ++notified; throw new Error('notify fails'); } });
var item = downloads.item(number);
item.start();
(function wait() {
  if (item.state !== 4 && item.state !== 6) return setTimeout(wait, 10);
  check(item.state === 4, 'the download completes: ' + item.state + ' ' + item.lastErrorStr);
  check(notified >= 2, 'every notification was delivered: ' + notified);
  check(host.fs.read(work + '/into/small.bin') === 'twelve bytes', 'the file arrived');
  console.log('exceptions ok');
  host.exit(0);
})();
