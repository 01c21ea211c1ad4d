// The page host seeds the clipboard stand-in the plug-in reads.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

host.clipboard.setHtml('<b>caf\u00e9</b>');
check(plugin.getHTMLClipboard() === '<b>caf\u00e9</b>', 'clipboard HTML: ' + plugin.getHTMLClipboard());

var file = host.args[0] + '/clipboard-file.txt';
host.fs.write(file, 'x');
host.clipboard.setFiles([file, host.args[0] + '/no-such-file.txt']);
check(plugin.getPathFileClipboard() === file + ';', 'existing files only: ' + plugin.getPathFileClipboard());
host.clipboard.clear();
check(plugin.getPathFileClipboard() === '', 'cleared');

var caught = null;
try { host.user.cancel('nothing'); } catch (e) { caught = e; }
check(caught !== null, 'unknown dialog kind refused');
console.log('clipboard ok');
