// Numbers from text reach the plug-in as the page's Number() reads decimal
// text, and nothing else does; integers truncate toward zero alike for
// signed and unsigned arguments.  A byte list holds whole numbers from 0 to
// 255 only.
const check = (ok, what) => { if (!ok) throw new Error(`failed: ${what}`); };

const refusal = (call) => {
  try { call(); } catch (e) { return e.message; }
  return null;
};

// mycrc's type is a signed integer: its result's form tells which
// checksum it made (CRC-32 register, MD5, SHA-1, combined value).
const kindOf = (type) => {
  const text = plugin.mycrc(type).result();
  return { '4294967295': 0, [ '0'.repeat(32) ]: 1, [ '0'.repeat(40) ]: 2 }[text] ?? (text.length === 48 ? 3 : text);
};

const typeCases = [
  ['1', 1], [' 2 ', 2], ['+1', 1], ['-0.5', 0], ['1.9', 1], ['2e0', 2], ['\u00a02\u3000', 2], [1.5, 1], [-0.5, 0],
  ['+-1', null], ['+-0.5', null], ['-+1', null], ['inf', null], ['nan', null], ['infinity', null], ['NaN', null],
  ['0x1', null], ['', null], ['1_0', null],
];
for (const [text, expected] of typeCases) {
  const refused = refusal(() => kindOf(text));
  if (expected === null) {
    check(refused !== null && /^Invalid argument 1: /.test(refused), `${JSON.stringify(text)} is refused: ${refused}`);
  } else {
    check(refused === null && kindOf(text) === expected, `${JSON.stringify(text)} reads as type ${expected}: ${refused}`);
  }
}

// update_blob's chunk is unsigned: -0.5 is 0 for it too (refused as a
// chunk of nothing), -1 is negative; the pieces asked for show the chunk.
const piecesFor = (chunk) => {
  const asked = [];
  plugin.mycrc(0).update_blob({ length: 4, getBytes: (offset, count) => { asked.push(count); return new Array(count).fill(0); } }, chunk);
  return asked.join(',');
};
check(piecesFor('2') === '2,2' && piecesFor(' 3.7 ') === '3,1' && piecesFor(2.9) === '2,2', 'chunks from text and fractions');
check(refusal(() => piecesFor('-0.5')) === 'chunk must not be 0', 'a chunk of -0.5 reads as 0');
check(refusal(() => piecesFor(-0.5)) === 'chunk must not be 0', 'a chunk of the number -0.5 reads as 0');
check(/^Invalid argument 2: /.test(refusal(() => piecesFor('-1'))), 'a negative chunk is refused');
check(/^Invalid argument 2: /.test(refusal(() => piecesFor('+-2'))), 'a chunk of "+-2" is refused');

// A byte list: a value that is no byte is refused before anything is fed.
const md5 = plugin.mycrc(1);
for (const list of [[1.5], [true], [false], ['1.5'], [-0.5], [256], [NaN], [null], [{}], new Float64Array([0.5])]) {
  const refused = refusal(() => md5.update(list));
  check(refused !== null && /^Invalid argument 1: not a byte value/.test(refused), `${String(list)} is refused: ${refused}`);
}
md5.update([97, '98', 99.0, new Float64Array([0])[0]]);
md5.update(new Float64Array([]));
md5.finish();
// Python: hashlib.md5(b'abc\x00').hexdigest(); nothing of the refused lists.
check(md5.result() === '147a664a2ca9410911e61986d3f0d52a', `only the bytes: ${md5.result()}`);
console.log('numbers ok');
