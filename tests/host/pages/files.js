// host.fs: binary strings written and read back, pieces of a file as
// Uint8Arrays (fewer bytes at the end), sizes, and what a folder holds.
'use strict';
const check = (ok, what) => { if (!ok) throw new Error(`failed: ${what}`); };

host.fs.write(`${host.args[0]}/files-page.marker`, '');
const bytes = Array.from({ length: 300 }, (_, i) => String.fromCharCode(i & 0xff)).join('');
const file = `${host.args[0]}/files-page.bin`;
host.fs.write(file, bytes);
check(host.fs.read(file) === bytes && host.fs.size(file) === 300, 'a binary string round trip');
const tail = host.fs.bytes(file, 290, 64);
check(tail instanceof Uint8Array && tail.length === 10 && tail[9] === 299 % 256, `the last piece is short: ${tail.length}`);
check(host.fs.bytes(file, 400, 10).length === 0, 'nothing past the end');
const listed = host.fs.list(host.args[0]);
check(listed.includes('files-page.bin') && listed.includes('files-page.marker'), `listed: ${listed.join(' ')}`);
check([...listed].sort().join() === listed.join(), 'sorted');
let refused = null;
try { host.fs.write(file, '\u0100'); } catch (e) { refused = e; }
check(refused instanceof RangeError, 'units above 255 are no bytes');
try { host.fs.list(`${host.args[0]}/no-such-folder`); refused = null; } catch (e) { refused = e; }
check(refused instanceof Error && /cannot list/.test(refused.message), `a missing folder: ${refused}`);
console.log('files ok');
