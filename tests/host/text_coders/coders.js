// Runs the cases check.py wrote through the page's atob, btoa, TextEncoder
// and TextDecoder, and writes what they gave for check.py to compare with
// Python's base64 and codecs.
//   coders.js CASES.json RESULTS.json
const [casesPath, resultsPath] = host.args;
const cases = JSON.parse(host.fs.read(casesPath));

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const fromHex = (text) => Uint8Array.from(text.match(/../g) ?? [], (pair) => parseInt(pair, 16));
const binary = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');
const unbinary = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const attempt = (run) => {
  try { return { value: run() }; } catch (e) { return { error: e.name }; }
};

const results = {
  btoa: cases.btoa.map((bytes) => attempt(() => btoa(binary(fromHex(bytes))))),
  btoaWide: cases.btoaWide.map((text) => attempt(() => btoa(text))),
  atob: cases.atob.map((text) => attempt(() => hex(unbinary(atob(text))))),
  encode: cases.encode.map((text) => hex(new TextEncoder().encode(text))),
  encodeInto: cases.encodeInto.map(([text, room]) => {
    const out = new Uint8Array(room + 2).fill(0xAA);
    const { read, written } = new TextEncoder().encodeInto(text, out.subarray(1, 1 + room));
    return { read, written, bytes: hex(out) };
  }),
  decode: cases.decode.map(({ bytes, cuts }) => {
    const data = fromHex(bytes);
    const whole = new TextDecoder().decode(data);
    const keepBom = new TextDecoder('UTF8', { ignoreBOM: true }).decode(data.buffer);
    const fatal = attempt(() => new TextDecoder('utf-8', { fatal: true }).decode(new DataView(data.buffer)));
    // The same bytes in pieces, cut where check.py chose, views on one buffer.
    const streamed = new TextDecoder();
    let pieces = '';
    let from = 0;
    for (const cut of cuts) {
      pieces += streamed.decode(data.subarray(from, cut), { stream: true });
      from = cut;
    }
    pieces += streamed.decode(data.subarray(from));
    return { whole, keepBom, fatal, pieces };
  }),
};
const ascii = JSON.stringify(results).replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
host.fs.write(resultsPath, ascii);
