// A tour of the plug-in's root object, as a page sees it.
//
//   build/dist/qvhost examples/root_tour.js
//
// Lists the root object's members in the order the plug-in registered them,
// reads its version, and asks each child factory for its object.

console.log('QVPlugin ' + plugin.version);
console.log('members:');
var names = Object.keys(plugin);
for (var i = 0; i < names.length; ++i) {
  var kind = typeof plugin[names[i]] === 'function' ? 'method' : 'property';
  console.log('  ' + (i + 1) + '. ' + names[i] + ' (' + kind + ')');
}

// A write to a read-only property is ignored, as in a browser.
plugin.version = '0.0.0.0';
console.log('version after a write: ' + plugin.version);
console.log('file drop reported: ' + plugin.supportDropFiles);

var children = ['upload', 'download', 'mime', 'encode'];
for (var c = 0; c < children.length; ++c) {
  var child = plugin[children[c]]();
  console.log(children[c] + '(): ' + (child ? 'object with ' + Object.keys(child).length + ' members' : 'not built in yet'));
}
var crc = plugin.mycrc(0);
console.log('mycrc(0): ' + (crc ? 'object with ' + Object.keys(crc).length + ' members' : 'not built in yet'));

try {
  plugin.mycrc('CRC');
} catch (e) {
  console.log('a bad argument throws: ' + e.message);
}
host.exit(0);
