// Compose a mail message with the plug-in's mail object ("mime") and print
// it, ready to send.
//
//   build/dist/qvhost examples/compose.js FROM TO SUBJECT TEXT [FILE...]
//
// TEXT becomes the plain-text body; each FILE is attached under its own
// name and content type.  Header fields and the body are written in UTF-8
// (encoded words where they hold more than ASCII).  Prints the message;
// exits 1 when a file cannot be attached.

function fail(message) {
  console.error('compose.js: ' + message);
  return host.exit(1);
}

function main() {
  if (host.args.length < 4) {
    console.log('usage: compose.js FROM TO SUBJECT TEXT [FILE...]');
    return host.exit(64);
  }
  var from = host.args[0], to = host.args[1], subject = host.args[2], text = host.args[3];
  var files = host.args.slice(4);
  for (var i = 0; i < files.length; ++i)
    if (!host.fs.exists(files[i])) return fail('no such file: ' + files[i]);

  var mail = plugin.mime();
  // From, To, Cc, Bcc, Subject and the charset of their words; "Date" is
  // set to now.
  mail.setBaseMailInfo(from, to, '', '', subject, 'utf-8');
  mail.setPlainTestWithEncoding(text, 'utf-8');
  mail.addField('X-Mailer', 'QVPlugin example');

  if (files.length) {
    mail.beginAddAttachment();
    for (var f = 0; f < files.length; ++f) mail.addAttachment(files[f], 'utf-8');
    mail.endAddAttachment();
    // The plug-in asks the user before it reads the files (a yes/no box
    // listing them); here the scripted user answers yes.
    host.user.answer(true);
    if (!mail.endofAddAttachments('Attach these files?', ''))
      return fail('cannot attach: ' + mail.getLastErrorMessage + ' (' + mail.getLastErrorNum + ')');
  }
  // The whole message as text (a property, as the mail object names it).
  console.log(mail.getMailMessage);
  return host.exit(0);
}

main();
