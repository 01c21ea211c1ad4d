// Takes a screenshot as a user would: the page asks for a capture, the user
// starts it in the prepare dialog (Space on its start button), drags a
// region over the screen (the host's painted desktop) and presses Enter,
// and the page gets the image file's path.  With --cancel the user presses Esc as soon as the overlay
// is up instead, and the page gets no image.  --screen=WIDTHxHEIGHT sets
// the screen's size first.
//   capture.js [--cancel] [--screen=WxH] [LEFT TOP RIGHT BOTTOM]   (default 200 150 840 630)
var USAGE = 'usage: capture.js [--cancel] [--screen=WxH] [LEFT TOP RIGHT BOTTOM]' +
    '   (W and H from 100 to 8192 pixels)';

// The options and the region, or null for a command line that is none.
function parseArgs(args) {
  var parsed = { cancel: false, screen: null, region: [200, 150, 840, 630] };
  var numbers = [];
  for (var i = 0; i < args.length; ++i) {
    var arg = args[i];
    var size = /^--screen=(\d+)x(\d+)$/.exec(arg);
    if (arg === '--cancel') {
      parsed.cancel = true;
    } else if (size) {
      parsed.screen = [Number(size[1]), Number(size[2])];
      if (!parsed.screen.every(function (side) { return side >= 100 && side <= 8192; })) return null;
    } else if (/^-?\d+$/.test(arg)) {
      numbers.push(Number(arg));
    } else {
      return null;
    }
  }
  if (numbers.length === 4) parsed.region = numbers;
  else if (numbers.length !== 0) return null;
  return parsed;
}

var options = parseArgs(host.args);
if (!options) {
  console.log(USAGE);
  host.exit(64);
}
var snapdeck = plugin.snapDeck();
if (!snapdeck.supportCapture) {
  console.log('the capture module is not beside the plug-in');
  host.exit(1);
}
if (options.screen) host.screen.size(options.screen[0], options.screen[1]);
var cancel = options.cancel;
var region = options.region;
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
