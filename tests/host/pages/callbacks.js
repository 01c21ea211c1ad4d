// Page callbacks, synchronous and queued, and events through
// addEventListener on the plug-in object.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

check(plugin.call(function (x) { return x * 2; }, 21) === 42, 'synchronous callback result');

var order = [];
plugin.callLater(function (x) { order.push('later ' + x); }, 'a');
order.push('after call');
plugin.addEventListener('onDropFiles', function (files) { order.push('event ' + files); });
plugin.addEventListener('onDropFiles', function (files) { order.push('second ' + files); });
plugin.fire('onDropFiles', 7);
plugin.fire('onOther', 8);
setTimeout(function (tag) {
  order.push('timer ' + tag);
  check(order.join('|') === 'after call|later a|event 7|second 7|timer t', 'order: ' + order.join('|'));
  console.log('callbacks ok');
  host.exit(0);
}, 10, 't');
