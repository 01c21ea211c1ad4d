// A notify callback that throws ends the run with status 1 and says where
// it threw; the page's own exit in a later notification never comes.
//   notify_throws.js WORK URL STORE
var work = host.args[0], url = host.args[1], store = host.args[2];
host.fs.write(store + '/small.bin', 'twelve bytes');
var downloads = plugin.download();
host.user.folder(work + '/into');
var folder = downloads.createFolder('Save in');
var number = downloads.add({
  url: url + '/download/stored/small.bin', folder: folder, name: 'small.bin',
  notify: function (state) {
    if (state === 4) host.exit(0);
    throw new Error('notify fails in state ' + state);
  },
});
downloads.item(number).start();
