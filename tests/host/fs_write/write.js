// host.fs.write(PATH, SIZE bytes): says "written" or "refused: " and the
// error's text, and ends with status 0 either way; fs_write.sh checks the
// files.
var path = host.args[0], size = Number(host.args[1]);
var bytes = new Array(size + 1).join('n');
try {
  host.fs.write(path, bytes);
  console.log('written');
} catch (e) {
  console.log('refused: ' + e.message);
}
host.exit(0);
