// Builds a 1 MiB binary string one character at a time, as older pages
// build data, hands it to the checksum as text and prints the MD5 (of the
// text's UTF-8 bytes), which the benchmark compares with Python's.
var s = '';
for (var i = 0; i < 1048576; ++i) s += String.fromCharCode((i * 7) & 0xff);
var crc = plugin.mycrc(1);
crc.update_str(s);
crc.finish();
if (crc.result().length !== 32) throw new Error('no checksum');
console.log(crc.result());
