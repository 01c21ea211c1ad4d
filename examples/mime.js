// Parse a mail message (.eml) with the plug-in's mail object ("mime") and
// print its structure.
//
//   build/dist/qvhost examples/mime.js MESSAGE.eml
//
// Prints the main header fields, the message's bodies, its leaf parts (the
// text bodies and the attached files) with their names, whether it is
// signed or encrypted, and the start of its main text.

var mail = plugin.mime();
var codec = plugin.encode();

function line(label, value) { console.log(label + ': ' + value); }

// host.exit ends the script at once, and with it the run.
function main() {
  if (host.args.length !== 1) {
    console.log('usage: mime.js MESSAGE.eml');
    return host.exit(64);
  }
  if (!host.fs.exists(host.args[0])) {
    console.error('mime.js: no such file: ' + host.args[0]);
    return host.exit(1);
  }
  // The file's bytes as a binary string (one unit per byte), read as UTF-8
  // text: bytes that are not UTF-8 (a message in ISO-8859-1 or GBK) stay in
  // it as escapes, so parseMessage gets the message byte for byte.
  var text = codec.encodeCharsetFromBin(host.fs.read(host.args[0]), 'utf-8');
  mail.parseMessage(text);
  if (mail.getLastErrorNum !== 0) {
    console.error('mime.js: cannot parse: ' + mail.getLastErrorMessage);
    return host.exit(1);
  }

  // Header values come with their encoded words decoded.
  line('From', mail.getFrom);
  line('To', mail.getTo);
  if (mail.getCc) line('Cc', mail.getCc);
  line('Subject', mail.getSubject);
  line('Date', mail.getDate);
  line('Content-Type', mail.getMimeField('Content-Type'));
  line('signed', mail.isSigned + (mail.isSigned ? ' (' + mail.getSignMethod + ')' : ''));
  line('encrypted', mail.isEncrypt);

  // Bodies: the direct children of a multipart message, or the message.
  var bodies = mail.getBodyCount;
  console.log(bodies + (bodies === 1 ? ' body' : ' bodies'));
  for (var b = 0; b < bodies; ++b) {
    var content = mail.getBodyOnlyAt(b);
    console.log('  body ' + b + ': ' + content.length + ' characters');
  }

  // Leaf parts in depth-first order; unnamed text parts are named after
  // their subtype, e.g. "--plain--".
  var parts = mail.getAttachmentCount;
  console.log(parts + ' leaf parts');
  for (var p = 0; p < parts; ++p) console.log('  part ' + p + ': ' + mail.getAttachmentName(p));

  line('main text', mail.getMailContentType);
  var main = mail.getMailContent.split(/\r?\n/).slice(0, 5);
  for (var l = 0; l < main.length; ++l) console.log('  | ' + main[l]);
  return host.exit(0);
}

main();
