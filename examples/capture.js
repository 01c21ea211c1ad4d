// Takes a screenshot as a user would: the page asks for a capture, the user
// starts it in the prepare dialog (Space on its start button), drags a
// region over the screen (the host's painted desktop) and presses Enter,
// and the page gets the image file's path.  With --cancel the user presses Esc as soon as the overlay
// is up instead, and the page gets no image.  --screen=WIDTHxHEIGHT sets
// the screen's size first.
//   capture.js [--cancel] [--screen=WxH] [LEFT TOP RIGHT BOTTOM]   (default 200 150 840 630)
var snapdeck = plugin.snapDeck();
if (!snapdeck.supportCapture) {
  console.log('the capture module is not beside the plug-in');
  host.exit(1);
}
var cancel = host.args.indexOf('--cancel') >= 0;
host.args.forEach(function (arg) {
  var size = /^--screen=(\d+)x(\d+)$/.exec(arg);
  if (size) host.screen.size(Number(size[1]), Number(size[2]));
});
var numbers = host.args.filter(function (arg) { return arg[0] !== '-' || !isNaN(Number(arg)); });
var region = numbers.length >= 4 ? numbers.slice(0, 4).map(Number) : [200, 150, 840, 630];
host.input.key('Space');
if (cancel) {
  host.input.key('Esc');
} else {
  host.input.drag(region[0], region[1], region[2], region[3]);
  host.input.key('Enter');
}
var path = snapdeck.capture();
if (cancel) {
  console.log(path ? 'an image although the user cancelled: ' + path : 'cancelled');
  host.exit(path ? 1 : 0);
}
if (!path) {
  console.log('no image: the capture was cancelled');
  host.exit(1);
}
console.log('image ' + path);
console.log('bytes ' + host.fs.size(path));
host.exit(0);
