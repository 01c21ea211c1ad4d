// Mail as it really arrives, through the real plug-in: Korean names in the
// charset label Korean mail programs write, a name mislabelled as UTF-8, a
// GB2312 body and a binary part.  Every reading member gives text (none
// throws), a read-mail callback gets the binary part as a binary string
// that btoa-style encoding saves byte for byte, and the byte-string members
// undo each other.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var mail = plugin.mime();
var codec = plugin.encode();
var everyByte = 'AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElK' +
                'S0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SV' +
                'lpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g' +
                '4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==';
var message = [
  'From: =?ks_c_5601-1987?B?vsiz58fPvLy/5A==?= <a@example.com>',
  'Subject: =?ks_c_5601-1987?B?x9Gx2yDBprjx?=',
  'MIME-Version: 1.0',
  'Content-Type: multipart/mixed; boundary="b1"',
  '',
  '--b1',
  'Content-Type: text/plain; charset=gb2312',
  'Content-Transfer-Encoding: base64',
  '',
  '1tDOxNX9zsQ=',
  '--b1',
  'Content-Type: application/octet-stream; name="=?ks_c_5601-1987?B?uriw7bytLnR4dA==?="',
  'Content-Transfer-Encoding: base64',
  '',
  everyByte,
  '--b1',
  'Content-Type: text/plain; name="=?utf-8?Q?caf=E9.txt?="',
  '',
  'latin',
  '--b1--',
  ''].join('\r\n');

check(mail.parseMessage(message), 'parsed');
check(mail.getSubject === '\ud55c\uae00 \uc81c\ubaa9', 'Korean subject: ' + mail.getSubject);
check(mail.getFrom === '\uc548\ub155\ud558\uc138\uc694 <a@example.com>', 'Korean sender: ' + mail.getFrom);
check(mail.getMailContent === '\u4e2d\u6587\u6b63\u6587', 'GB2312 body as text: ' + mail.getMailContent);
check(mail.getAttachmentCount === 3, 'three leaf parts');
var names = [];
for (var i = 0; i < mail.getAttachmentCount; ++i) names.push(mail.getAttachmentName(i));
check(names[1] === '\ubcf4\uace0\uc11c.txt', 'Korean name: ' + names[1]);
check(names[2] === 'caf\u00e9.txt', 'mislabelled name: ' + names[2]);
check(mail.getLastErrorNum === 0, 'no error: ' + mail.getLastErrorMessage);

// The callback answers in Base64, as a page does with btoa: a binary string
// byte for byte, text through its UTF-8 bytes.
var handed = [];
mail.setReadMailCallback(function (data) {
  handed.push(data);
  for (var c = 0; c < data.length; ++c)
    if (data.charCodeAt(c) > 255) return codec.encodeBase64(data);
  return codec.encodeBase64FromBin(data);
});
var saved = mail.saveAttachment(1);
check(saved !== '', 'saved: ' + mail.getLastErrorMessage);
check(handed.length === 1 && handed[0].length === 256, 'a binary string of 256 units: ' + handed[0].length);
for (var b = 0; b < 256; ++b) check(handed[0].charCodeAt(b) === b, 'unit ' + b);
var bytes = host.fs.read(saved);
check(bytes.length === 256, '256 bytes saved: ' + bytes.length);
for (b = 0; b < 256; ++b) check(bytes.charCodeAt(b) === b, 'byte ' + b);
check(mail.getAttachmentAsStringAt(0) === '\u4e2d\u6587\u6b63\u6587', 'a text part comes back as its text');
check(handed[1] === '\u4e2d\u6587\u6b63\u6587', 'the callback got the text: ' + handed[1]);

// A field name with a line break is refused; the value's own is encoded.
mail.addField('X-A\r\nBcc', 'victim@example.com');
check(mail.getLastErrorNum === -1 && mail.getLastErrorMessage === 'Invalid field name!', 'name refused');
check(mail.getMailMessage.indexOf('victim') < 0, 'nothing of it was written');

// binaryToString packs the UTF-8 bytes, however the rest of the text reads.
check(mail.binaryToString('\u00e9') === '\ua9c3', 'binaryToString of e acute: ' + mail.binaryToString('\u00e9').charCodeAt(0).toString(16));
check(mail.binaryToString('\u00e9\u4e2d') === '\ua9c3\ub8e4\u00ad', 'e acute beside a Chinese character packs alike');

console.log('mail_real ok');
host.exit(0);
