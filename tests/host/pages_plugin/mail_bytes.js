// Every byte through the real plug-in and the page host: a message in
// ISO-8859-1 read from a file takes the documented route into parseMessage
// and comes back byte for byte; bytes that are not UTF-8 reach the page as
// the escapes U+DC80..U+DCFF and go back as their bytes; a binary part
// comes as a binary string; code points beyond Unicode give a name.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var work = host.args[0];
var mail = plugin.mime();
var codec = plugin.encode();

function binary(text) {
  var out = '';
  for (var i = 0; i < text.length; ++i) out += String.fromCharCode(text.charCodeAt(i) & 0xFF);
  return out;
}
var everyByte = '';
for (var b = 0; b < 256; ++b) everyByte += String.fromCharCode(b);

// "café crème" and "crème brûlée" in ISO-8859-1, and a Base64 part of every
// byte value; written as a binary string, one byte per character.
var file = binary([
  'From: =?iso-8859-1?q?Ren=E9?= <rene@example.com>',
  'Subject: caf\u00e9 cr\u00e8me',
  'MIME-Version: 1.0',
  'Content-Type: multipart/mixed; boundary="b1"',
  '',
  '--b1',
  'Content-Type: text/plain; charset="iso-8859-1"',
  'Content-Transfer-Encoding: 8bit',
  '',
  'Caf\u00e9 cr\u00e8me, cr\u00e8me br\u00fbl\u00e9e.',
  '--b1',
  'Content-Type: application/octet-stream',
  'Content-Disposition: attachment; filename*=utf-8\'\'%F4%90%80%80.bin',
  'Content-Transfer-Encoding: base64',
  '',
  // The library writes Base64 with its last line ended: so does the file,
  // which is then stored back exactly as it came.
  codec.encodeBase64FromBin(everyByte) + '\r\n',
  '--b1--',
  ''].join('\r\n'));
host.fs.write(work + '/latin1.eml', file);

// The documented route: the file as a binary string, read as UTF-8 text
// that keeps every other byte, into parseMessage.
var text = codec.encodeCharsetFromBin(host.fs.read(work + '/latin1.eml'), 'utf-8');
check(text.indexOf('caf\udce9 cr\udce8me') > 0, 'the 8-bit bytes are escapes');
check(mail.parseMessage(text) === true, 'parsed: ' + mail.getLastErrorMessage);
check(mail.getSubject === 'caf\u00e9 cr\u00e8me', 'subject: ' + mail.getSubject);
check(mail.getFrom === 'Ren\u00e9 <rene@example.com>', 'from: ' + mail.getFrom);
check(mail.getMailContent === 'Caf\u00e9 cr\u00e8me, cr\u00e8me br\u00fbl\u00e9e.', 'text: ' + mail.getMailContent);

// Stored back, it is the file.
check(host.fs.read(mail.saveBody) === file, 'saveBody writes the file byte for byte');
var stored = mail.getMailMessage;
var bytes = '';
for (var i = 0; i < stored.length; ++i) {
  var unit = stored.charCodeAt(i);
  if (unit >= 0xDC80 && unit <= 0xDCFF) {
    bytes += String.fromCharCode(unit - 0xDC00);
  } else {
    check(unit < 0x80, 'unit ' + i + ' is ASCII or an escape: ' + unit);
    bytes += stored.charAt(i);
  }
}
check(bytes === file, 'getMailMessage gives every byte of the file');
check(mail.parseMessage(stored) && host.fs.read(mail.saveBody) === file, 'and reads back as the same message');

// The binary part as a binary string of its 256 bytes, with and without a
// read-mail callback that answers with what it got.
check(mail.getAttachmentAsStringAt(1) === everyByte, 'a binary string of every byte');
check(mail.getAttachmentAsStringAt(0) === 'Caf\u00e9 cr\u00e8me, cr\u00e8me br\u00fbl\u00e9e.', 'text part as text');
mail.setReadMailCallback(function (data) {
  for (var c = 0; c < data.length; ++c)
    if (data.charCodeAt(c) > 255) return codec.encodeBase64(data);
  return codec.encodeBase64FromBin(data);
});
check(mail.getAttachmentAsStringAt(1) === everyByte, 'the same through the callback');
check(mail.getAttachmentName(1) === '\ufffd\ufffd\ufffd\ufffd.bin', 'a name beyond Unicode: ' + mail.getAttachmentName(1));

// Codec results that are not UTF-8 keep their bytes, and go back as them.
var gbk = codec.encodeCharset('\u4e2d\u6587', 'utf-8', 'gbk');
check(gbk === '\udcd6\udcd0\udcce\udcc4', 'GBK bytes as escapes');
check(codec.encodeCharset(gbk, 'gbk', 'utf-8') === '\u4e2d\u6587', 'and back');
check(codec.decodeQP('caf=E9') === 'caf\udce9', 'decodeQP keeps the byte');
check(codec.encodeQP(codec.decodeQP('caf=E9')) === 'caf=E9', 'encodeQP takes it back');

console.log('mail_bytes ok');
host.exit(0);
