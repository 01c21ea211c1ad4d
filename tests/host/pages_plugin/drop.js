// Files dragged onto the page become upload items, and the drag reaches the
// page as events, after the call that caused them returns.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var seen = [];
function record(name) {
  return function () {
    var args = Array.prototype.slice.call(arguments);
    seen.push(name + (args.length ? ' ' + JSON.stringify(args) : ''));
  };
}
var listeners = {};
['onDropIn', 'onDropMove', 'onDropOut', 'onDropFiles'].forEach(function (name) {
  listeners[name] = record(name);
  plugin.addEventListener(name, listeners[name]);
});

var dir = host.args[0];
var a = dir + '/drop-a.txt', b = dir + '/drop-b.txt';
host.fs.write(a, 'a');
host.fs.write(b, 'bb');

check(plugin.supportDropFiles === false, 'no file drop report under NPAPI');
check(plugin.EnableDropFiles === false, 'off at first');
check(host.dropFiles([a]) === false, 'nothing takes a drop before the page enables it');

plugin.upload().init({ query: 'http://127.0.0.1:9/query' });
plugin.EnableDropFiles = true;
check(plugin.EnableDropFiles === true, 'on once enabled');

var steps = [
  function () {
    check(host.dropFiles([a, b], { x: 12, y: 34 }) === true, 'the drop is taken');
    check(seen.length === 0, 'events come after the call: ' + seen.join('; '));
  },
  function () {
    check(seen.join('; ') === 'onDropIn; onDropMove [12,34]; onDropFiles [[0,1]]', 'drop events: ' + seen.join('; '));
    var upload = plugin.upload();
    check(upload.count === 2, 'two items: ' + upload.count);
    check(upload.item(1).name === b && upload.item(1).size === 2, 'second item is the second file');
    seen = [];
    check(host.dragFiles([a]) === false, 'a drag that moves away is not a drop');
  },
  function () {
    check(seen.join('; ') === 'onDropIn; onDropMove [400,275]; onDropOut', 'in and out: ' + seen.join('; '));
    seen = [];
    plugin.EnableDropFiles = false;
    check(plugin.EnableDropFiles === false, 'off again');
    check(host.dropFiles([a]) === false, 'refused while off');
  },
  function () {
    check(seen.length === 0, 'no events while off: ' + seen.join('; '));
    plugin.EnableDropFiles = true;
    plugin.shutdown();
    check(plugin.EnableDropFiles === false, 'shutdown lets go of the drop target');
    plugin.EnableDropFiles = true;
    check(host.dropFiles([b]) === true, 'a new target after shutdown');
  },
  function () {
    check(seen.join('; ') === 'onDropIn; onDropMove [400,275]; onDropFiles [[2]]',
          'numbering continues: ' + seen.join('; '));
    seen = [];
    // A drop of no files is a drop: the page sees the drag, and the plug-in
    // refuses it, as it has nothing to add.
    check(host.dropFiles([], { x: 5, y: 6 }) === false, 'nothing takes a drop of no files');
  },
  function () {
    check(seen.join('; ') === 'onDropIn; onDropMove [5,6]', 'no files, no onDropFiles: ' + seen.join('; '));
    check(plugin.upload().count === 3, 'nothing added: ' + plugin.upload().count);
    seen = [];
    // A listener removed is the one added: the same function, handed over
    // again.  Another function of the same text is not it.
    plugin.removeEventListener('onDropIn', record('onDropIn'));
    plugin.removeEventListener('onDropFiles', listeners.onDropFiles);
    check(host.dropFiles([a], { x: 7, y: 8 }) === true, 'the drop is taken with one listener less');
  },
  function () {
    check(seen.join('; ') === 'onDropIn; onDropMove [7,8]', 'removed listener not called: ' + seen.join('; '));
    console.log('drop ok');
    host.exit(0);
  }
];

function next(i) {
  steps[i]();
  if (i + 1 < steps.length) setTimeout(function () { next(i + 1); }, 0);
}
next(0);
