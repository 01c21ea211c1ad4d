// A plug-in object reaches the page as one script object for as long as the
// page holds it, so the children the root object keeps compare equal.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

check(plugin.snapDeck() === plugin.snapDeck(), 'the capture object is kept');
check(plugin.upload() === plugin.upload(), 'the upload list is kept');
check(plugin.download() === plugin.download(), 'the download list is kept');
var snapdeck = plugin.snapDeck();
snapdeck.upload();
check(plugin.snapDeck() === snapdeck, 'the same object after use');

// Objects made anew on each call stay apart.
check(plugin.mime() !== plugin.mime(), 'each mime call makes its own object');
check(plugin.mycrc(0) !== plugin.mycrc(0), 'each checksum call makes its own object');
check(plugin.snapDeck() !== plugin.upload(), 'different children are different objects');
console.log('identity ok');
host.exit(0);
