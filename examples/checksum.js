// Checksum a file through the plug-in's "mycrc".
//
//   build/dist/qvhost examples/checksum.js [--type crc32|md5|sha1|both] FILE...
//
// Prints one line per file: the checksum, two blanks and the file's path
// (md5 by default, as md5sum prints it).  "crc32" prints the register as
// the plug-in gives it (before the final complement, unsigned decimal);
// "both" prints Base64 of the MD5 digest followed by the SHA-1 digest.

var TYPES = { crc32: 0, md5: 1, sha1: 2, both: 3 };
var args = host.args.slice(0);
var type = TYPES.md5;
if (args[0] === '--type') {
  args.shift();
  type = TYPES[args.shift()];
}

var PIECE = 1024 * 1024;

// The page reads the file a piece at a time (as a page reads a File it was
// given) and feeds each piece, so memory stays bounded however large the
// file.  A page holding its data in an object with "length" and
// "getBytes(offset, count)" can instead hand the whole object to
// update_blob, which collects every piece before checksumming.
function checksumOf(path) {
  var crc = plugin.mycrc(type);
  var size = host.fs.size(path);
  for (var offset = 0; offset < size; offset += PIECE)
    crc.update(host.fs.bytes(path, offset, Math.min(PIECE, size - offset)));
  crc.finish();
  return crc.result();
}

// host.exit ends the script at once, and with it the run.
function main() {
  if (type === undefined || args.length === 0) {
    console.log('usage: checksum.js [--type crc32|md5|sha1|both] FILE...');
    return host.exit(64);
  }
  for (var i = 0; i < args.length; ++i) {
    if (!host.fs.exists(args[i])) {
      console.error('checksum.js: no such file: ' + args[i]);
      return host.exit(1);
    }
    console.log(checksumOf(args[i]) + '  ' + args[i]);
  }
  return host.exit(0);
}

main();
