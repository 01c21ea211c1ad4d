// host.exit ends the script at once, also from inside a page function that
// the plug-in calls: nothing after it runs.
console.log('before');
plugin.call(function () {
  host.exit(4);
  console.log('after, in the callback');
}, 0);
console.log('after the plug-in call');
