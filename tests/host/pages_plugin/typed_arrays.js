// Typed arrays reach "mycrc" as byte lists, whatever their element kind,
// also when they are a view on part of a buffer; a value that is no byte
// is refused.  The expected value is Python's hashlib.md5(b'abc').
const check = (ok, what) => { if (!ok) throw new Error(`failed: ${what}`); };
const ABC = '900150983cd24fb0d6963f7d28e17f72';

const md5 = (...pieces) => {
  const crc = plugin.mycrc(1);
  for (const piece of pieces) crc.update(piece);
  crc.finish();
  return crc.result();
};

const lists = {
  Uint8Array: new Uint8Array([97, 98, 99]),
  Uint8ClampedArray: new Uint8ClampedArray([97, 98, 99]),
  Int16Array: new Int16Array([97, 98, 99]),
  Float64Array: new Float64Array([97, 98, 99]),
  'a view on part of a buffer': new Uint8Array([0, 97, 98, 99, 0]).subarray(1, 4),
  'an array of pieces': [new Uint8Array([97]), new Uint8Array([98, 99])],
  'a plain array': [97, 98, 99],
};
for (const [kind, list] of Object.entries(lists)) {
  const pieces = Array.isArray(list) && typeof list[0] === 'object' ? list : [list];
  check(md5(...pieces) === ABC, kind);
}
check(md5(new Uint8Array(0), lists.Uint8Array, new Uint8Array(0)) === ABC, 'empty pieces feed nothing');

let refused = null;
try { md5(new Int8Array([-1])); } catch (e) { refused = e; }
check(refused instanceof Error && /Invalid argument 1/.test(refused.message), `a negative byte is refused: ${refused}`);

// A file read in pieces as Uint8Arrays gives what the whole of it gives.
const path = `${host.args[0]}/typed.bin`;
let text = '';
for (let i = 0; i < 300000; ++i) text += String.fromCharCode((i * 31 + (i >> 8)) & 0xff);
host.fs.write(path, text);
const size = host.fs.size(path);
const whole = plugin.mycrc(1);
whole.update(host.fs.bytes(path, 0, size));
whole.finish();
const pieced = plugin.mycrc(1);
for (let offset = 0; offset < size; offset += 65536) pieced.update(host.fs.bytes(path, offset, 65536));
pieced.finish();
check(whole.result() === pieced.result() && whole.result().length === 32, 'pieces of a file');
console.log('typed arrays ok');
