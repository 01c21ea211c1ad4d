// The real plug-in's root object as a page sees it through NPAPI.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var names = Object.keys(plugin);
check(names.join(',') === 'mycrc,version,getHTMLClipboard,getPathFileClipboard,EnableDropFiles,supportDropFiles,' +
      'shutdown,upload,download,snapDeck,soundRecord,videoRecord,mime,encode', 'member order: ' + names.join(','));
check(plugin.version === '4.0.5.0', 'version: ' + plugin.version);
plugin.version = '9.9.9.9';
check(plugin.version === '4.0.5.0', 'a write to version is ignored');
check(plugin.supportDropFiles === false, 'no file drop report under NPAPI');
check(typeof plugin.getHTMLClipboard() === 'string', 'clipboard HTML is text');

var caught = null;
try { plugin.mycrc('not a number'); } catch (e) { caught = e; }
check(caught instanceof Error && /argument/.test(caught.message), 'a member exception reaches the page: ' + caught);

// Listeners are accepted by the plug-in object itself.  While it holds one
// the page is not done on its own: it ends with host.exit.
plugin.addEventListener('onDropFiles', function () {});
plugin.removeEventListener('onDropFiles', function () {});
console.log('root ok');
host.exit(0);
