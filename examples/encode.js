// Convert text with the plug-in's text codec object ("encode").
//
//   build/dist/qvhost examples/encode.js TEXT
//       TEXT as quoted-printable, as Base64, as a mail subject and, when it
//       looks like "Name <address>", as a mailbox; each decoded back.
//   build/dist/qvhost examples/encode.js --file FILE CHARSET
//       the bytes of FILE, text in CHARSET (e.g. gb18030, iso-8859-1,
//       cp1252), printed as UTF-8.

var codec = plugin.encode();
var args = host.args;

function fail(message) {
  console.error('encode.js: ' + message);
  return host.exit(1);
}

function show(label, encoded, decoded) {
  console.log(label + ':');
  console.log('  ' + encoded.replace(/\r\n/g, '\n  '));
  if (decoded !== undefined) console.log('  decoded back: ' + decoded);
}

// host.exit ends the script at once, and with it the run.
function main() {
  if (args.length === 3 && args[0] === '--file') {
    if (!host.fs.exists(args[1])) return fail('no such file: ' + args[1]);
    // host.fs.read gives the file as a binary string (one unit per byte),
    // the form the codec's "FromBin" methods take.  The codec gives ""
    // for a charset it does not know.
    var bytes = host.fs.read(args[1]);
    var text = codec.encodeCharsetFromBin(bytes, args[2]);
    if (text === '' && bytes !== '') return fail('unknown charset ' + args[2]);
    console.log(text);
    return host.exit(0);
  }
  if (args.length !== 1) {
    console.log('usage: encode.js TEXT | encode.js --file FILE CHARSET');
    return host.exit(64);
  }

  var text = args[0];
  var qp = codec.encodeQP(text);
  show('quoted-printable', qp, codec.decodeQP(qp));
  var base64 = codec.encodeBase64(text);
  show('Base64 (' + codec.decodeBase64Length(base64) + ' bytes)', base64, codec.decodeBase64(base64));
  var subject = codec.encodeSubject(text);
  show('Subject: field', subject, codec.decodeSubject(subject));
  if (/<[^>]+>\s*$/.test(text)) {
    var mailbox = codec.encodeMailbox(text);
    show('mailbox', mailbox, codec.decodeMailbox(mailbox));
  }
  return host.exit(0);
}

main();
