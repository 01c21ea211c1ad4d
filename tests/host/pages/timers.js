// Timers and microtasks as in a browser: promise jobs run after each task,
// before the next timer; setInterval repeats until cleared, also from
// inside its own callback; clearTimeout stops a timer before it runs;
// timer arguments reach the callback.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var order = [];
setTimeout(function () {
  order.push('t1');
  Promise.resolve().then(function () { order.push('p1'); });
  queueMicrotask(function () { order.push('m1'); });
}, 0);
setTimeout(function (x, y) { order.push('t2:' + x + y); }, 0, 'a', 'b');
Promise.resolve().then(function () { order.push('p0'); });
var cancelled = setTimeout(function () { order.push('never'); }, 0);
clearTimeout(cancelled);
clearTimeout(12345);
order.push('script');

var ticks = 0;
var interval = setInterval(function (step) {
  ticks += step;
  if (ticks < 3) return;
  clearInterval(interval);
  setTimeout(function () {
    check(ticks === 3, 'the interval stops when cleared: ' + ticks);
    check(order.join(' ') === 'script p0 t1 p1 m1 t2:ab', 'order: ' + order.join(' '));
    check(typeof interval === 'number' && interval !== cancelled, 'timer ids are numbers');
    console.log('timers ok');
  }, 20);
}, 1, 1);
