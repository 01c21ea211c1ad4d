// Takes a screenshot as a user would: the page asks for a capture without
// the prepare dialog, the user drags a region over the screen and presses
// Enter, and the page gets the image file's path.
//   capture.js [LEFT TOP RIGHT BOTTOM]   (default 200 150 840 630)
var snapdeck = plugin.snapDeck();
if (!snapdeck.supportCapture) {
  console.log('the capture module is not beside the plug-in');
  host.exit(1);
}
var region = host.args.length >= 4 ? host.args.slice(0, 4).map(Number) : [200, 150, 840, 630];
host.input.drag(region[0], region[1], region[2], region[3]);
host.input.key('Enter');
var path = snapdeck.capture({ nodialog: true });
if (!path) {
  console.log('no image: the capture was cancelled');
  host.exit(1);
}
console.log('image ' + path);
console.log('bytes ' + host.fs.size(path));
host.exit(0);
