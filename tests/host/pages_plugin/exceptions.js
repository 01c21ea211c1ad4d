// Failures crossing between the page and the plug-in: a member's own error
// reaches the page as an exception with its text; a page function that
// throws inside a member's call fails that call with the page's own
// exception and changes nothing.  (A notify callback that throws ends the
// run: host.exit.notify_throws.)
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
check(e instanceof Error && e.message === 'page side', 'a throwing page function fails the member with its own error: ' + e);
check(asked === 2, 'no call after the one that threw: ' + asked);
crc.finish();
check(crc.result() === 'd41d8cd98f00b204e9800998ecf8427e', 'nothing was fed: ' + crc.result());

// A data object that answers fewer bytes than asked: the member throws its
// own error, naming the piece, and nothing is fed.
crc.reset();
e = thrown(function () {
  crc.update_blob({ length: 8, getBytes: function (offset, count) { return offset ? [1, 2] : [1, 2, 3, 4]; } }, 4);
});
check(e instanceof Error && e.message === 'getBytes(4, 4) returned 2 of the 4 bytes asked for', 'short answer: ' + e);
crc.finish();
check(crc.result() === 'd41d8cd98f00b204e9800998ecf8427e', 'nothing was fed after a short answer: ' + crc.result());

// A read-mail callback that throws while a member reads a part: the
// member fails with the very exception the page threw.
var mail = plugin.mime();
mail.parseMessage('Subject: x\r\nContent-Type: text/plain\r\n\r\nbody\r\n');
var own = new RangeError('read callback fails');
mail.setReadMailCallback(function () { throw own; });
e = thrown(function () { mail.getAttachmentAsStringAt(0); });
check(e === own, 'the read callback\'s own exception: ' + e);
console.log('exceptions ok');
host.exit(0);
