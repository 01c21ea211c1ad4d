// A GET over real HTTP through the host's network stack: host.args holds
// the base URL of a loopback server serving this script's folder.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }
var base = host.args[0];
plugin.fetch(base + '/http.js', function (ok, body) {
  check(ok === true && body.indexOf('A GET over real HTTP') >= 0, 'page fetched: ' + ok);
  plugin.fetch(base + '/missing.js', function (ok2, body2) {
    check(ok2 === false && body2 === '', 'a 404 fails with no body');
    host.exit(0);
  });
});
