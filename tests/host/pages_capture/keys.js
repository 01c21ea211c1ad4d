// The user holds Shift and steers the capture's cursor with the arrows (ten
// pixels a press with Shift, one without) while the button is held: the
// region is the one the keys moved over, on the painted desktop.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

// A JPEG's width and height from its frame header.
function jpegSize(path) {
  var bytes = host.fs.read(path);
  for (var i = 2; i + 9 < bytes.length;) {
    check(bytes.charCodeAt(i) === 0xff, 'a marker at ' + i);
    var marker = bytes.charCodeAt(i + 1);
    var length = bytes.charCodeAt(i + 2) * 256 + bytes.charCodeAt(i + 3);
    if (marker >= 0xc0 && marker <= 0xc3) {
      return [bytes.charCodeAt(i + 7) * 256 + bytes.charCodeAt(i + 8),
              bytes.charCodeAt(i + 5) * 256 + bytes.charCodeAt(i + 6)];
    }
    i += 2 + length;
  }
  throw new Error('no frame header in ' + path);
}

host.input.move(300, 200);
host.input.press();
host.input.keyDown('Shift');
host.input.key('Right');
host.input.key('Right');
host.input.key('Right');
host.input.key('Down');
host.input.key('Down');
host.input.keyUp('Shift');
host.input.key('Right');
host.input.key('Down');
host.input.release();
host.input.key('Enter');
var path = plugin.snapDeck().capture({ nodialog: true });
check(/\.JPG$/.test(path), 'an image: ' + path);
var size = jpegSize(path);
check(size[0] === 31 && size[1] === 21, 'the region the keys moved over: ' + size.join(' by '));
console.log('keys ok');
host.exit(0);
