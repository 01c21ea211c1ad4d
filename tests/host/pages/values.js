// Values crossing to the plug-in and back.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var table = [0, -1, 2147483647, -2147483648, 2147483648, 1.5, -0.25, 1e300, '', 'text', 'äöü €', '\ud83d\ude00',
             true, false, null, undefined];
for (var i = 0; i < table.length; ++i) {
  var back = plugin.echo(table[i]);
  check(back === table[i], 'echo of ' + String(table[i]) + ' gave ' + String(back));
}
var lone = '\ud800x\udfff';
check(plugin.echo(lone) === lone, 'lone surrogates survive a round trip');
check(plugin.units('\ud83d\ude00a') === 3, 'UTF-16 units counted by the plug-in');
var w = plugin.wide('ab');
check(w.length === 4 && w.charCodeAt(3) === 0xd800, 'wide text with a lone surrogate from the plug-in');
var l = plugin.list();
check(l instanceof Array && l.length === 5, 'a list becomes a page array');
check(l[0] === 1 && l[1] === 'two' && l[2] === 3.5 && l[3] === true && l[4] === null, 'list items');
var o = {b: 1, a: 2, c: 'x'};
check(plugin.keys(o).join(',') === 'b,a,c', 'page object members in page order');
check(plugin.option(o, 'c') === 'x' && plugin.option(o, 'zz') === undefined, 'option object reads');
check(plugin.echo(o) === o, 'a page object comes back as itself');
var child = plugin.child(0);
check(plugin.echo(child).n === 0, 'a plug-in object comes back usable');
console.log('values ok');
