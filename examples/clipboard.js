// What a page reads from the clipboard: HTML a user copied, the files a
// user copied in a file manager, and a file the page may upload because the
// user put it there.
//
//   build/dist/qvhost examples/clipboard.js FILE...
//
// The page host plays the user copying a piece of a web page and FILEs.
// Prints the HTML, the files and the upload item made from the first file.

function main() {
  if (host.args.length === 0) {
    console.log('usage: clipboard.js FILE...');
    return host.exit(64);
  }
  // The user copies some HTML...
  host.clipboard.setHtml('<p>Quarterly figures: <b>up 3 %</b></p>');
  console.log(`HTML: ${plugin.getHTMLClipboard()}`);

  // ...then files, which take the clipboard's place (a copy empties it
  // first).  The plug-in lists the files that exist, each followed by ";".
  host.clipboard.clear();
  host.clipboard.setFiles(host.args);
  const files = plugin.getPathFileClipboard().split(';').filter((path) => path !== '');
  console.log(`files: ${files.length ? files.join(', ') : '(none that exist)'}`);
  if (files.length === 0) return host.exit(1);

  // A page may add a file to the uploads only when the user has put it on
  // the clipboard; anything else gives the all-ones index.
  const uploads = plugin.upload();
  const index = uploads.addEmbbedFile(files[0]);
  if (index === 18446744073709551615) {
    console.error(`clipboard.js: ${files[0]} is not on the clipboard`);
    return host.exit(1);
  }
  console.log(`upload item ${index}: ${uploads.item(index).name}`);

  host.clipboard.clear();
  console.log(`after clearing: "${plugin.getPathFileClipboard()}"`);
  return host.exit(0);
}

main();
