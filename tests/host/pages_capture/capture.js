// A screenshot taken through the page's capture object and handed to the
// uploads; the user drags a region and presses Enter.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var snapdeck = plugin.snapDeck();
check(Object.keys(snapdeck).join(',') === 'supportCapture,supportClipboard,capture,clipboard,upload',
      'members: ' + Object.keys(snapdeck).join(','));
check(snapdeck.supportCapture === true && snapdeck.supportClipboard === true, 'the module is beside the plug-in');
check(snapdeck.upload().length === 0, 'nothing to upload yet');

host.input.drag(200, 200, 360, 320);
host.input.key('Enter');
var path = snapdeck.capture({ nodialog: true });
check(/\.JPG$/.test(path) && host.fs.exists(path) && host.fs.size(path) > 0, 'an image file: ' + path);
check(path.indexOf(host.args[0]) === 0, 'in the temporary folder: ' + path);
// The image, and no empty name file of the saves of the capture.
var names = host.fs.list(host.args[0]).filter(function (name) { return /^QVC/.test(name); });
check(names.length === 1 && path.indexOf(names[0]) > 0, 'the image alone: ' + names.join(', '));
var indices = snapdeck.upload();
check(indices.length === 1 && plugin.upload().item(indices[0]).name === path, 'uploaded: ' + JSON.stringify(indices));

host.clipboard.clear();
check(snapdeck.clipboard() === '', 'no picture on the clipboard');
check(snapdeck.upload().length === 0, 'the failed call forgot the capture');
console.log('capture ok');
host.exit(0);
