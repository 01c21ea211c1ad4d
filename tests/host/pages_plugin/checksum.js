// Checksums from the page through "mycrc": text, byte arrays and data
// objects that hand out their bytes through "getBytes".  The expected values
// were computed by Python's zlib, hashlib and base64.
function check(ok, what) { if (!ok) throw new Error('failed: ' + what); }

var work = host.args[0];

function checksum(type, feed) {
  var crc = plugin.mycrc(type);
  feed(crc);
  crc.finish();
  return crc.result();
}

check(checksum(0, function () {}) === '4294967295', 'CRC-32 register of no input');
check(checksum(1, function (c) { c.update_str('abc'); }) === '900150983cd24fb0d6963f7d28e17f72', 'MD5 of text');
check(checksum(1, function (c) { c.update([97, 98, 99]); }) === '900150983cd24fb0d6963f7d28e17f72', 'MD5 of bytes');

// A data object of ten bytes read in pieces of four.
var ten = [11, 48, 85, 122, 159, 196, 233, 14, 51, 88];
var calls = [];
var small = {
  length: ten.length,
  getBytes: function (offset, count) {
    calls.push(offset + '+' + count);
    return ten.slice(offset, offset + count);
  }
};
check(checksum(1, function (c) { c.update_blob(small, 4); }) === '99d6be027b5eca48fc2eeaf1412b8268', 'MD5 of a data object');
check(calls.join(' ') === '0+4 4+4 8+2', 'pieces asked for: ' + calls.join(' '));

// A file the page reads piece by piece, its pieces as Uint8Arrays.
var pieces = [];
for (var i = 0; i < 200000; ++i) pieces.push(String.fromCharCode((i * 7 + (i >> 9)) & 0xff));
var path = work + '/checksum.bin';
host.fs.write(path, pieces.join(''));
var file = {
  length: host.fs.size(path),
  getBytes: function (offset, count) { return host.fs.bytes(path, offset, count); }
};
check(checksum(0, function (c) { c.update_blob(file, 65536); }) === '4185047924', 'CRC-32 of a file');
check(checksum(2, function (c) { c.update_blob(file, 65536); }) === 'ad110080fddf5f8ac2d2c09ccfc521d92adb60fe', 'SHA-1 of a file');
check(checksum(7, function (c) { c.update_blob(file, 1 << 20); }) === 'q7Kt9CFSEGsBYOf8o4nv7K0RAID931+KwtLAnM/FIdkq22D+',
      'combined check value of a file');
console.log('checksum ok');
